#pragma once

#include <vector>

#include "processor/VoiceSourceNode.h"

namespace morvanta {

// A voice source of one analysed sample (document type "point"). It has no
// children.
class PointSourceNode : public VoiceSourceNode {
 public:
  PointSourceNode(std::vector<float> data, std::vector<float> reducedData);
  // A copy of everything but the selection and parent (see VoiceSourceNode).
  PointSourceNode(const PointSourceNode& other);

  int indexOfChild(const ModelNode* child) const override;
  int listOfChild(const ModelNode* child) const override;

  std::vector<float> data;         // the analysed voice data ("data"; 128 values from an import)
  std::vector<float> reducedData;  // its reduced form ("reducedData"; 4 values from an import)
};

}  // namespace morvanta
