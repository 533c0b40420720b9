#include "ui/editor/AppLookAndFeel.h"

#include <memory>

#include "app/AppFolders.h"
#include "runtime/CachingTypeface.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/AppFont.h"

namespace morvanta {
namespace {

// Owns the installed look and feel until JUCE shuts down. It is made after
// the Desktop, so JUCE deletes it first, and it stops being the default
// before it goes.
class LookAndFeelHolder : private juce::DeletedAtShutdown {
 public:
  static LookAndFeelHolder& get() {
    if (instance == nullptr) {
      juce::Desktop::getInstance();
      instance = new LookAndFeelHolder();
    }
    return *instance;
  }

  void hold(std::unique_ptr<AppLookAndFeel> lookAndFeel) {
    release();
    held_ = std::move(lookAndFeel);
  }

 private:
  ~LookAndFeelHolder() override {
    release();
    instance = nullptr;
  }

  void release() {
    if (held_ != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == held_.get())
      juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    held_.reset();
  }

  static inline LookAndFeelHolder* instance = nullptr;
  std::unique_ptr<AppLookAndFeel> held_;
};

}  // namespace

AppLookAndFeel::AppLookAndFeel() : juce::LookAndFeel_V4(appColourScheme()) {
  for (const auto& [id, argb] : appColourTable()) setColour(id, juce::Colour(argb));
}

AppLookAndFeel& installAppLookAndFeel(const juce::File& fontFile) {
  // Replacing an installed instance would pull the default look and feel
  // from under every component that uses it.
  if (auto* installed = dynamic_cast<AppLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel())) return *installed;

  auto lookAndFeel = std::make_unique<AppLookAndFeel>();
  auto& installed = *lookAndFeel;
  LookAndFeelHolder::get().hold(std::move(lookAndFeel));
  juce::LookAndFeel::setDefaultLookAndFeel(&installed);
  if (auto typeface = loadAppTypeface(fontFile))
    installed.setDefaultSansSerifTypeface(new CachingTypeface(std::move(typeface)));
  return installed;
}

AppLookAndFeel& installAppLookAndFeel() { return installAppLookAndFeel(findAppFontFile(getFontsFolder())); }

}  // namespace morvanta
