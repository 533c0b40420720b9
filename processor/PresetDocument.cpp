/*
 * Applies a preset that has been read to a live document: the probe parameters are set at once,
 * while the document copy is posted and runs after applyPresetDocument has returned. A success
 * result therefore means that the copy was posted, not that it was made.
 */
#include "processor/PresetDocument.h"

#include "engine/tensor/EngineCheck.h"
#include "processor/MapGeometry.h"
#include "runtime/ModelHandle.h"

namespace morvanta {

juce::Result applyPresetDocument(VoiceDocument& target, PresetReadResult staged, ProbeParameters probe,
                                 std::function<void()> afterApply) {
  if (!staged.ok()) return staged.result.failed() ? staged.result : juce::Result::fail("no document to apply");
  ENGINE_CHECK(juce::MessageManager::existsAndIsCurrentThread(), "applyPresetDocument runs on the message thread");

  if (probe.x != nullptr && probe.y != nullptr) {
    const float x = mapgeometry::normalisedFromMap(staged.probe.x);
    const float y = mapgeometry::normalisedFromMap(staged.probe.y);
    // setValue alone informs no listener, so the message is sent separately.
    probe.x->setValue(x);
    probe.x->sendValueChangedMessageToListeners(x);
    probe.y->setValue(y);
    probe.y->sendValueChangedMessageToListeners(y);
  }

  // The posted calls hold the target through a handle: a target destroyed
  // before they run is never touched.
  ModelHandle::Ptr handle(new ModelHandle(target));
  // Shared because the posted function must be copyable, which a captured unique_ptr would
  // prevent.
  std::shared_ptr<const VoiceDocument> document(std::move(staged.document));
  juce::MessageManager::callAsync([handle, document] {
    if (auto* live = handle->getAs<VoiceDocument>()) assignDocument(*live, *document);
  });
  if (afterApply)
    juce::Timer::callAfterDelay(500, [handle, afterApply = std::move(afterApply)] {
      if (handle->isAlive()) afterApply();
    });
  return juce::Result::ok();
}

}  // namespace morvanta
