/*
 * Checks the life of the MIDI control device: opening, replacing, restoring from the settings and
 * closing with the services. Most tests use the fake MIDI system and read its log, which shows the
 * order of open, start and close calls. The last test runs the real JUCE opener instead, with
 * standard error captured to count its messages.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "processor/services/MidiControlDevice.h"
#include "services/ServicesFixture.h"
#include "support/JuceAssertionGuard.h"
#include "support/MessagePump.h"

namespace morvanta::test {
namespace {

class MidiControlDeviceTest : public ServicesTest {
 protected:
  MidiControlDeviceTest() { midi->devices = {"A", "B"}; }
  // Reading the log also clears it, so each expectation covers only what happened since the
  // previous call.
  std::string log() { return FakeMidiInputOpener::takeLog(*midi); }
};

TEST_F(MidiControlDeviceTest, OpeningReplacesTheDeviceAndReopensTheSameOne) {
  EXPECT_TRUE(services->openMidiControlDevice("A"));
  EXPECT_EQ(log(), "open A, start A");
  EXPECT_EQ(midi->lastCallback, services.get());
  EXPECT_TRUE(services->openMidiControlDevice("A"));
  // The old input closes before the new one opens, even for the same device; a device that allows
  // a single user could not be opened the other way round.
  EXPECT_EQ(log(), "close A, open A, start A");
  EXPECT_TRUE(services->openMidiControlDevice("B"));
  EXPECT_EQ(log(), "close A, open B, start B");
  services.reset();
  forwarder.reset();
  EXPECT_EQ(log(), "close B");
  makeServices();
}

TEST_F(MidiControlDeviceTest, RestoringFollowsTheStoredIdentifier) {
  services->openMidiControlDevice("A");
  log();
  // An empty stored identifier means no wish, so the open device stays. An unknown one, further
  // down, does close it.
  settings.setMidiDevice("");
  services->restoreMidiControlDevice();
  EXPECT_EQ(log(), "");
  EXPECT_EQ(services->midiDevice().openIdentifier(), "A");

  // An identifier that names no device: the old one closes, none opens, and
  // the identifier stays for the next try.
  settings.setMidiDevice("../../etc/passwd");
  // The fake opens whatever it is asked for, so the missing "open" in the log shows that the
  // identifier was looked up before any attempt.
  services->restoreMidiControlDevice();
  EXPECT_EQ(log(), "close A");
  EXPECT_FALSE(services->midiDevice().isOpen());
  EXPECT_EQ(settings.getMidiDevice(), "../../etc/passwd");

  settings.setMidiDevice("B");
  services->restoreMidiControlDevice();
  EXPECT_EQ(log(), "open B, start B");
}

TEST_F(MidiControlDeviceTest, ADocumentLoadReopensTheDeviceAfterHalfASecond) {
  settings.setMidiDevice("B");
  services->stateRestored();
  EXPECT_EQ(log(), "");
  // The reopening runs from the message loop, so the loop has to be pumped for it to happen.
  EXPECT_TRUE(pumpUntil([&] { return services->midiDevice().isOpen(); }, 5000));
  EXPECT_EQ(log(), "open B, start B");

  // Gone before the wait ends: nothing happens.
  services->stateRestored();
  forwarder.reset();
  services.reset();
  // Drops the entry that closing B has just made.
  log();
  // 800 ms outlasts the half second, so a call still pending after the services are gone would run
  // here.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(800);
  EXPECT_EQ(log(), "");
  makeServices();
}

TEST_F(MidiControlDeviceTest, MessagesFromTheOpenedDeviceReachTheQueue) {
  services->openMidiControlDevice("A");
  std::thread device([&] { midi->lastCallback->handleIncomingMidiMessage(nullptr, noteOn(60)); });
  // Joining first makes the count reliable; no tick follows, so the message is still queued.
  device.join();
  EXPECT_EQ(services->midiQueue().size(), 1);
}

// Runs `body` with standard error going to a file; answers what was written.
template <typename Body>
std::string captureStandardError(Body body) {
  // Text buffered earlier must reach the real standard error, not the file.
  std::fflush(stderr);
  // The process id keeps test processes running in parallel from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("midi-stderr-" + std::to_string(::getpid()));
  FILE* file = std::fopen(path.c_str(), "w+");
  // Redirecting descriptor 2 itself also catches what C libraries print, which replacing a C++
  // stream buffer would miss.
  const int saved = ::dup(2);
  ::dup2(::fileno(file), 2);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  std::string text;
  if (FILE* in = std::fopen(path.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  std::filesystem::remove(path);
  return text;
}

// The system's MIDI through JUCE, on a machine without a MIDI sequencer.
TEST(SystemMidiInputTest, WithoutASequencerNothingOpensAndNothingCrashes) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a MIDI sequencer";
  JuceAssertionGuard assertions;
  struct Callback final : juce::MidiInputCallback {
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override {}
  } callback;
  JuceMidiInputOpener opener;
  const std::string errors = captureStandardError([&] {
    MidiControlDevice device(opener, callback);
    EXPECT_TRUE(opener.getAvailableDevices().isEmpty());
    EXPECT_FALSE(device.open("14:0"));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(opener.openDevice("14:0", callback), nullptr);
    EXPECT_TRUE(opener.getAvailableDevices().isEmpty());
  });
  // Two listings and two attempts to open together print exactly one line.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
}  // namespace morvanta::test
