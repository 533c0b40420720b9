/*
 * Builds holders on fake device types and checks which device they open, what they report and what
 * they leave in the settings. The fixture owns the settings and every holder of a test works on
 * the same object, so destroying one holder and making another plays the part of a second run.
 * Values that arrive through the message queue are waited for by pumping it, and text written to
 * stderr is captured around the calls that cause it.
 */
#include "app/AudioDeviceHolder.h"

#include <gtest/gtest.h>

#include "app/ApplicationSettings.h"
#include "processor/VoiceProcessor.h"
#include "support/FakeAudioDevice.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"

namespace morvanta {
namespace {

// A device type without any device.
class NoDeviceType final : public juce::AudioIODeviceType {
 public:
  // This name is the one by which the test of chosen types asks for it.
  NoDeviceType() : juce::AudioIODeviceType("None") {}
  void scanForDevices() override {}
  juce::StringArray getDeviceNames(bool) const override { return {}; }
  // -1 says that there is no default index, in keeping with the empty list of names.
  int getDefaultDeviceIndex(bool) const override { return -1; }
  int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
  bool hasSeparateInputsAndOutputs() const override { return false; }
  juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return nullptr; }
};

class AudioDeviceHolderTest : public testing::Test {
 protected:
  // Makes a holder that knows the fake type alone, so the sound hardware of the machine plays no
  // part. Each call reads whatever the settings contain at that moment; a test prepares them
  // first.
  std::unique_ptr<AudioDeviceHolder> makeHolder() {
    AudioDeviceHolder::Options options;
    options.addDeviceTypes = [](juce::AudioDeviceManager& manager) {
      manager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    };
    // Without a model the processing chain does not run, which the tests check through
    // chainRunning().
    options.loadModel = false;
    return std::make_unique<AudioDeviceHolder>(settings, std::move(options));
  }
  // Gives "" when nothing was stored, so a missing property and an empty one look alike here.
  juce::String storedSetup() { return settings.getAudioSection().getProperty("audioSetup").toString(); }

  // Must stay above the settings, whose path is built from it; members are also destroyed in
  // reverse order, so the folder outlives them.
  test::TempFolder folder;
  ApplicationSettings settings{folder / "settings.xml", juce::File()};
};

TEST_F(AudioDeviceHolderTest, WithoutAStoredSetupTheDefaultDeviceOpensWithTheProcessorsChannels) {
  auto holder = makeHolder();
  auto* device = holder->audioDeviceManager().getCurrentAudioDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getName(), "Fake Device 1");
  EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
  EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 2);
  EXPECT_EQ(holder->deviceDescription(), "Fake, Fake Device 1, 48000 Hz, 256 samples");
  // The processor carries its own copy of the text, and the two must agree.
  EXPECT_EQ(holder->processor().deviceDescription(), holder->deviceDescription());
  EXPECT_EQ(holder->processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
  // The player prepared the processor for the device; without a model it is silent.
  ASSERT_TRUE(test::pumpUntil([&] { return holder->processor().hostSampleRate() == 48000.0; }, 5000));
  EXPECT_EQ(holder->processor().hostBlockSize(), 256);
  EXPECT_FALSE(holder->processor().chainRunning());
  // The set-up is read after the holder is gone, since that is the state in which the next run
  // would find it.
  holder.reset();
  EXPECT_TRUE(storedSetup().startsWith("<DEVICESETUP")) << storedSetup();
  EXPECT_TRUE(storedSetup().contains("Fake Device 1"));
}

TEST_F(AudioDeviceHolderTest, WithoutAnyDeviceTheApplicationRunsSilent) {
  AudioDeviceHolder::Options options;
  options.addDeviceTypes = [](juce::AudioDeviceManager& manager) {
    manager.addAudioDeviceType(std::make_unique<NoDeviceType>());
  };
  options.loadModel = false;
  // Capturing starts before construction because the holder looks for a device, and gives its
  // message, while it is being built.
  testing::internal::CaptureStderr();
  auto holder = std::make_unique<AudioDeviceHolder>(settings, std::move(options));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(holder->audioDeviceManager().getCurrentAudioDevice(), nullptr);
  EXPECT_NE(said.find("no audio device; running silent"), std::string::npos) << said;
  EXPECT_EQ(holder->deviceDescription(), "");
  EXPECT_FALSE(holder->processor().chainRunning());
  holder.reset();
  EXPECT_EQ(storedSetup(), "");  // nothing to store
}

// A device type asked for by name replaces the stored set-up and never falls
// back to another type: a headless host must say that its device is missing
// rather than play somewhere else.
TEST_F(AudioDeviceHolderTest, AChosenDeviceTypeOpensItsDefaultDeviceOrNone) {
  // Names the second device on purpose: the first row below expects the first one, which shows
  // that the stored set-up was passed over.
  settings.getAudioSection().setProperty(
      "audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device 2\" "
                    "audioInputDeviceName=\"Fake Device 2\"/>", nullptr);
  struct Row {
    const char* type;
    const char* device;  // "" for none
    const char* error;   // part of deviceError()
  };
  // A type with devices, a registered type without any, and a name that no registered type has.
  const Row rows[] = {
      {"Fake", "Fake Device 1", ""},
      {"None", "", "None has no device to open"},
      {"Nope", "", "no device type Nope"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    AudioDeviceHolder::Options options;
    options.addDeviceTypes = [](juce::AudioDeviceManager& manager) {
      // Registered ahead of the fake type, so "Fake" has to be found by its name and not by its
      // position. In the other two rows the fake type is there with working devices and must still
      // stay unused.
      manager.addAudioDeviceType(std::make_unique<NoDeviceType>());
      manager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    };
    options.loadModel = false;
    options.deviceType = row.type;
    testing::internal::CaptureStderr();
    auto holder = std::make_unique<AudioDeviceHolder>(settings, std::move(options));
    // The text is not needed, but the capture has to end: gtest allows one at a time, and the next
    // row starts another.
    testing::internal::GetCapturedStderr();
    auto* device = holder->audioDeviceManager().getCurrentAudioDevice();
    // A null device is turned into an empty name so that one comparison serves all rows.
    EXPECT_EQ(device != nullptr ? device->getName() : juce::String(), juce::String(row.device));
    // Every string contains the empty string, so contains() would accept whatever error was set; a
    // row without an error needs an exact comparison.
    if (*row.error == '\0') {
      EXPECT_EQ(holder->deviceError(), "");
    } else {
      EXPECT_TRUE(holder->deviceError().contains(row.error)) << holder->deviceError();
    }
  }
}

TEST_F(AudioDeviceHolderTest, AStoredSetupIsReopenedAndAMissingDeviceFallsBackToTheDefault) {
  // Device, rate and buffer size all differ from the defaults (Fake Device 1, 48000 Hz, 256
  // samples), so each check below can only pass if the stored value was used.
  settings.getAudioSection().setProperty(
      "audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device 2\" "
                    "audioInputDeviceName=\"Fake Device 2\" audioDeviceRate=\"44100.0\" audioDeviceBufferSize=\"128\"/>",
      nullptr);
  {
    auto holder = makeHolder();
    auto* device = holder->audioDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), "Fake Device 2");
    EXPECT_EQ(device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 128);
  }
  // A device that does not exist, a wrong root, text that is not XML, a document type, and 17
  // elements nested below the root. All of them must end with the default device open.
  for (const char* stored :
       {"<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Gone\" audioInputDeviceName=\"Gone\"/>",
        "<NOTASETUP/>", "not xml at all", "<!DOCTYPE x><DEVICESETUP/>",
        "<DEVICESETUP><a><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q/></p></o></n></m></l></k></j></i></h></g>"
        "</f></e></d></c></b></a></DEVICESETUP>"}) {
    SCOPED_TRACE(stored);
    // Set again in every round, because a holder leaves its own set-up in the settings.
    settings.getAudioSection().setProperty("audioSetup", stored, nullptr);
    testing::internal::CaptureStderr();
    auto holder = makeHolder();
    testing::internal::GetCapturedStderr();
    auto* device = holder->audioDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), "Fake Device 1");
  }
}

TEST_F(AudioDeviceHolderTest, AnInvalidSavedStateLeavesTheInitialStateAndIsKeptAside) {
  for (const char* saved : {"this is not base 64 !!", "12.QUJD"}) {
    SCOPED_TRACE(saved);
    settings.getStateSection().setProperty("savedState", saved, nullptr);
    // Clears what the previous round put aside; otherwise the check could find the older text.
    settings.getStateSection().removeProperty("savedStateRejected", nullptr);
    testing::internal::CaptureStderr();
    auto holder = makeHolder();
    const std::string said = testing::internal::GetCapturedStderr();
    // Empties the queue first, so that a change of state still waiting there would be seen by the
    // checks.
    ASSERT_TRUE(test::drainMessageQueue());
    EXPECT_EQ(holder->processor().document().presetName, "");
    // The refused text is kept unchanged under a second key, so it is not lost.
    EXPECT_EQ(settings.getStateSection().getProperty("savedStateRejected").toString(), juce::String(saved));
    EXPECT_NE(said.find("savedStateRejected"), std::string::npos) << said;
  }
}

TEST_F(AudioDeviceHolderTest, TheSavedStateComesBackInTheNextRun) {
  {
    // The block ends this holder before the next one is made: the name can then come back through
    // the settings alone.
    auto holder = makeHolder();
    holder->processor().document().presetName = "Evening";
    holder->savePluginState();
  }
  auto holder = makeHolder();
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(holder->processor().document().presetName, "Evening");
  EXPECT_FALSE(settings.getStateSection().hasProperty("savedStateRejected"));
}

TEST_F(AudioDeviceHolderTest, ServesTheSettingsPanel) {
  auto holder = makeHolder();
  // Calls go through the interface that the settings panel uses, and the answers are compared with
  // the processor's.
  AudioSettingsHost& host = *holder;
  // Compares addresses: the panel must get the processor's own hook, since events delivered to
  // another one would not reach it.
  EXPECT_EQ(&host.midiLearnHook(), &holder->processor().midiLearnHook());
  EXPECT_EQ(host.minimumFillHistory(), holder->processor().minimumFillHistory());
  EXPECT_GE(host.processingLoad(), 0.0);
  testing::internal::CaptureStderr();
  host.openMidiControlDevice("no such device");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.openMidiControlDeviceIdentifier(), "");
  // The settings' input channel reaches the processor.
  settings.setStereoInputChannel(1);
  ASSERT_TRUE(test::pumpUntil([&] { return holder->processor().inputChannel() == 1; }, 5000));
  // A device change updates the status line.
  auto setup = holder->audioDeviceManager().getAudioDeviceSetup();
  // Starts from the current set-up and changes one field, so the device stays the same.
  setup.bufferSize = 64;
  EXPECT_TRUE(holder->audioDeviceManager().setAudioDeviceSetup(setup, true).isEmpty());
  // The device manager announces changes through the message queue, so the text is not expected to
  // be right at once.
  ASSERT_TRUE(test::pumpUntil([&] { return holder->processor().deviceDescription().endsWith("64 samples"); }, 5000));
}

}  // namespace
}  // namespace morvanta
