#include "runtime/PoolJob.h"

namespace morvanta {

PoolJob::~PoolJob() = default;

}  // namespace morvanta
