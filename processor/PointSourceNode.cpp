/*
 * Constructs and copies a source that holds two float vectors, and answers -1 to both child
 * lookups because it has no children to find.
 */
#include "processor/PointSourceNode.h"

namespace morvanta {

PointSourceNode::PointSourceNode(std::vector<float> data_, std::vector<float> reducedData_)
    : data(std::move(data_)), reducedData(std::move(reducedData_)) {}

PointSourceNode::PointSourceNode(const PointSourceNode& other)
    : VoiceSourceNode(other), data(other.data), reducedData(other.reducedData) {}

int PointSourceNode::indexOfChild(const ModelNode*) const { return -1; }

int PointSourceNode::listOfChild(const ModelNode*) const { return -1; }

}  // namespace morvanta
