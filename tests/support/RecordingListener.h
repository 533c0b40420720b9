#pragma once

// A model listener that turns each delivery into one token, so that a test of
// an event order compares one string:
//   <class without "Event">[(<extra>)][@<path below the root>]
// The path is written root side first as <list>:<index> per level, joined by
// "/"; the root id itself is left out (it differs between processes) and
// checked instead: only deliveries below `rootId` are recorded (any root when
// it is -1). Example: "WaypointNumberChanged@0:0/1:2" is waypoint 2 (list 1)
// of child 0 (list 0) of the root.

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/ModelListener.h"

namespace morvanta::test {

inline std::string eventClassName(const ModelChangeEvent& event) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(event).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : typeid(event).name();
  std::free(demangled);
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  if (name.size() > 5 && name.ends_with("Event")) name.resize(name.size() - 5);
  return name;
}

inline std::string pathText(const ModelPath& path) {
  std::string text;
  // The last level is the root's own place; the levels below it, top first.
  for (std::size_t i = path.indices.size() - 1; i-- > 0;) {
    if (!text.empty()) text += '/';
    text += std::to_string(path.lists[i]) + ':' + std::to_string(path.indices[i]);
  }
  return text;
}

class RecordingListener : public ModelListener {
 public:
  explicit RecordingListener(int rootId = -1, int kind = 1) : ModelListener(kind), rootId_(rootId) {}
  virtual ~RecordingListener() = default;

  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
    if (rootId_ >= 0 && path.rootId() != rootId_) return;
    std::string token = eventClassName(event);
    if (const std::string extra = extraOf(event); !extra.empty()) token += '(' + extra + ')';
    if (const std::string where = pathText(path); !where.empty()) token += '@' + where;
    const std::lock_guard<std::mutex> hold(mutex_);
    tokens_.push_back(token);
    paths_.push_back(path);
    onMessageThread_.push_back(juce::MessageManager::existsAndIsCurrentThread());
  }

  // The tokens so far, separated by single spaces; clears them when asked.
  std::string trace(bool clear = true) {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::string joined;
    for (const auto& token : tokens_) joined += (joined.empty() ? "" : " ") + token;
    if (clear) clearLocked();
    return joined;
  }
  void clear() {
    const std::lock_guard<std::mutex> hold(mutex_);
    clearLocked();
  }
  std::size_t count() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return tokens_.size();
  }
  std::vector<ModelPath> paths() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return paths_;
  }
  // Whether every recorded delivery ran on the message thread.
  bool allOnMessageThread() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const bool on : onMessageThread_)
      if (!on) return false;
    return true;
  }

 protected:
  // Text for the parentheses of a token (e.g. a removed index), or "".
  virtual std::string extraOf(const ModelChangeEvent&) const { return {}; }

 private:
  void clearLocked() {
    tokens_.clear();
    paths_.clear();
    onMessageThread_.clear();
  }

  const int rootId_;
  std::mutex mutex_;
  std::vector<std::string> tokens_;
  std::vector<ModelPath> paths_;
  std::vector<bool> onMessageThread_;
};

}  // namespace morvanta::test
