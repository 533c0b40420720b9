/*
 * Holds the out-of-line virtual destructor; member destruction does its work.
 */
#include "runtime/ModelObject.h"

namespace morvanta {

ModelObject::~ModelObject() = default;

}  // namespace morvanta
