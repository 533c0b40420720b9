/*
 * Puts a user copy and a shipped copy of a model file on disk, runs the loader over them, and
 * checks which copy was loaded, what is left on disk and which reason is given. A table of
 * situations drives playSituation, which prepares the files, loads and compares. One test runs the
 * table with small group trees and a test check, another with the shipped model's bytes and
 * checkVoiceModelTree. The remaining tests call the loader or the tree check directly for single
 * cases. Files left by one row would change the result of the next, so the folder is emptied
 * before each row.
 */
#include "processor/ModelFileLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/EmptyNode.h"
#include "engine/ops/NodeKeys.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/VoiceModelTree.h"
#include "support/TempFolder.h"
#include "support/VoiceStages.h"

namespace morvanta {
namespace {

// A group root with `children` empty groups.
std::vector<std::uint8_t> groupModel(int children) {
  NodeSpec root(keys::kGroupNode);
  for (int i = 0; i < children; ++i) root.add(NodeSpec(keys::kGroupNode));
  return writeModelFile(root);
}

// The file's bytes ("" for a missing file).
std::string fileBytes(const juce::File& file) {
  std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An ASSERT here returns from this helper only: a failed write is recorded as a failure, but the
// calling test goes on.
void writeBytes(const juce::File& file, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
  ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

// Accepts a group with at least three children; its stages are test stages
// (mute when the group has exactly four children).
std::unique_ptr<VoiceStageSource> testCheck(GraphNode& root, ParameterStore&, juce::String& reason) {
  if (dynamic_cast<GroupNode*>(&root) == nullptr || root.childCount() < 3) {
    reason = "the root has " + juce::String(static_cast<int>(root.childCount())) + " children";
    return nullptr;
  }
  // A group of four passes this check; it is verifyVoiceStages in fullCheck that turns it down,
  // because the stages give no output.
  return std::make_unique<test::TestStageSource>(0, root.childCount() == 4);
}

// The check the processor adds: every option must answer.
std::unique_ptr<VoiceStageSource> fullCheck(GraphNode& root, ParameterStore& store, juce::String& reason) {
  auto source = testCheck(root, store, reason);
  // A null source already carries its reason, so it must not be dereferenced or verified again.
  // Resetting turns failed verification into the same null answer.
  if (source != nullptr && !verifyVoiceStages(*source, reason)) source.reset();
  return source;
}

class ModelFileLoaderTest : public testing::Test {
 protected:
  ModelFileLocations locations() const {
    return {folder.path().getChildFile("user/data/userdata.bin"),
            folder.path().getChildFile("resources/models/analytic.model")};
  }
  test::TempFolder folder;
  PortableBackend backend;
};

// `cut` and `bad` write the same half file; they differ only in the shipped copy they are paired
// with. `noHosts` is not in the table: the test with the shipped model puts it in place of `mute`.
enum class User { absent, valid, cut, directory, oneChild, mute, noHosts, bad };
enum class Shipped { valid, absent, bad };
// The rows are filled by position, so a new or moved field changes the meaning of every row,
// including the one built inside the test with the shipped model.
struct Situation {
  const char* situation;
  User user;
  Shipped shipped;
  bool loads;
  const char* from;       // "user" or "resource"
  // True when exactly one renamed copy must lie beside the user path after loading.
  bool setAside;
  // True in the first row although no user copy existed: the loader puts one there and loads from
  // it. A folder at the user path counts as existing too.
  bool userExistsAfter;
  const char* reason;     // a part of the reason when nothing loads
};

const Situation kSituations[] = {
    {"user copy missing", User::absent, Shipped::valid, true, "user", false, true, ""},
    {"user copy good", User::valid, Shipped::absent, true, "user", false, true, ""},
    {"user copy truncated", User::cut, Shipped::valid, true, "resource", true, false, ""},
    {"user path is a folder", User::directory, Shipped::valid, true, "resource", false, true, ""},
    {"root with one child", User::oneChild, Shipped::valid, true, "resource", true, false, ""},
    {"an engine that never outputs", User::mute, Shipped::absent, false, "", true, false,
     "the engine produced no output"},
    {"both copies missing", User::absent, Shipped::absent, false, "", false, false, "no model file"},
    {"both copies bad", User::bad, Shipped::bad, false, "", true, false, "truncated"},
};

// Plays one situation: `good` is the model that loads, `check` the tree check.
void playSituation(const Situation& c, const ModelFileLocations& where, const std::vector<std::uint8_t>& good,
                   const ModelTreeCheck& check, PortableBackend& backend) {
  SCOPED_TRACE(c.situation);
  std::vector<std::uint8_t> truncated = good;
  truncated.resize(truncated.size() / 2);
  switch (c.user) {
    // Only the folder is made, so that the loader can create the user copy in it.
    case User::absent: where.user.getParentDirectory().createDirectory(); break;
    case User::valid: writeBytes(where.user, good); break;
    case User::cut: writeBytes(where.user, truncated); break;
    case User::directory: where.user.createDirectory(); break;
    case User::oneChild: writeBytes(where.user, groupModel(1)); break;
    case User::mute: writeBytes(where.user, groupModel(4)); break;
    case User::noHosts: writeBytes(where.user, groupModel(3)); break;
    case User::bad: writeBytes(where.user, truncated); break;
  }
  if (c.shipped == Shipped::valid) writeBytes(where.resource, good);
  if (c.shipped == Shipped::bad) writeBytes(where.resource, {1, 2, 3});
  // Read before loading. An absent shipped copy gives "", so the last comparison also notices one
  // that appears with content.
  const std::string shippedBefore = fileBytes(where.resource);

  // Only one capture of stderr can be open at a time, so it is closed right after the load; the
  // text is needed for the check on set-aside copies.
  testing::internal::CaptureStderr();
  ModelLoadResult result = loadModelFiles(where, backend, check);
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(result.model != nullptr, c.loads) << result.reason;
  if (c.loads) {
    EXPECT_EQ(result.model->file, juce::String(c.from) == "user" ? where.user : where.resource);
    EXPECT_NE(result.model->root, nullptr);
  } else {
    EXPECT_TRUE(result.reason.contains(c.reason)) << result.reason;
  }
  const auto aside =
      where.user.getParentDirectory().findChildFiles(juce::File::findFiles, false, "userdata.bin.rejected-*");
  EXPECT_EQ(aside.size(), c.setAside ? 1 : 0);
  EXPECT_EQ(result.rejectedCopy.existsAsFile(), c.setAside);
  if (c.setAside) {
    EXPECT_NE(said.find("rejected"), std::string::npos) << said;
  }
  EXPECT_EQ(where.user.exists(), c.userExistsAfter);
  if (c.user == User::directory) {
    EXPECT_TRUE(where.user.isDirectory());
  }
  // The shipped copy is never changed.
  EXPECT_EQ(fileBytes(where.resource), shippedBefore);
}

TEST_F(ModelFileLoaderTest, TheSituationsOfTheTwoCopies) {
  const std::vector<std::uint8_t> good = groupModel(3);
  for (const auto& c : kSituations) {
    // Without this, a set-aside copy from the previous row would be counted again, and an "absent"
    // user copy would still be there.
    folder.path().deleteRecursively();
    folder.path().createDirectory();
    playSituation(c, locations(), good, fullCheck, backend);
  }
}

// The same situations with the shipped model's own bytes and the check the
// processor runs: the hosts and the voice model are built and every latency
// option primes. A tree of three plain groups stands where the engine is
// missing.
TEST_F(ModelFileLoaderTest, TheSituationsWithTheShippedModel) {
  const std::string shipped = fileBytes(juce::File(MORVANTA_RESOURCES_DIR "/models/analytic.model"));
  // A missing file reads as "", which would make every "valid" copy empty; the test stops here
  // instead.
  ASSERT_GT(shipped.size(), 1000u);
  const std::vector<std::uint8_t> good(shipped.begin(), shipped.end());
  const ModelTreeCheck processorCheck = [](GraphNode& root, ParameterStore& store, juce::String& reason) {
    std::unique_ptr<VoiceStageSource> source = checkVoiceModelTree(root, store, reason);
    if (source != nullptr && !verifyVoiceStages(*source, reason)) source.reset();
    return source;
  };
  // Copied by value because the row may be replaced, and the table is const.
  for (Situation c : kSituations) {
    if (c.user == User::mute) {
      // The mute row relies on testCheck's stages, which this check does not use. Three plain
      // groups get past the child count and are refused at child 0.
      c = {"no engine hosts", User::noHosts, Shipped::absent, false, "", true, false, "child 0 is not an engine host"};
    }
    folder.path().deleteRecursively();
    folder.path().createDirectory();
    playSituation(c, locations(), good, processorCheck, backend);
  }
}

// The user copy's folder is never created, so no copy can be placed there, and the model has to
// come from the shipped path itself.
TEST_F(ModelFileLoaderTest, ACopyThatCannotBeWrittenIsReadInPlace) {
  const ModelFileLocations where{folder.path().getChildFile("no-such-folder/data/userdata.bin"),
                                 folder.path().getChildFile("models/analytic.model")};
  writeBytes(where.resource, groupModel(3));
  testing::internal::CaptureStderr();
  ModelLoadResult result = loadModelFiles(where, backend, fullCheck);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(result.model, nullptr) << result.reason;
  EXPECT_EQ(result.model->file, where.resource);
  EXPECT_FALSE(where.user.exists());
}

TEST_F(ModelFileLoaderTest, FilesBeyondTheSizeCapAreNotRead) {
  const juce::File file = folder.path().getChildFile("huge.bin");
  {
    // The inner scope closes the stream, which writes out its buffer, before the loader looks at
    // the file.
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    // Moving to the cap and writing one byte gives a file of kMaxModelFileBytes + 1 bytes, the
    // smallest size over the cap, without writing the rest from memory.
    ASSERT_TRUE(out.setPosition(kMaxModelFileBytes));
    out.writeByte(0);
  }
  const ModelLoadResult result = loadModelFile(file, backend, fullCheck);
  EXPECT_EQ(result.model, nullptr);
  EXPECT_TRUE(result.reason.contains("256 MiB")) << result.reason;
}

// Calls the check on trees built in memory: first a root of the wrong type, then a group with too
// few children.
TEST_F(ModelFileLoaderTest, TheProcessorsTreeCheckNamesWhatIsWrong) {
  ParameterStore store(&backend);
  juce::String reason;
  EmptyNode notAGroup(&backend);
  EXPECT_EQ(checkVoiceModelTree(notAGroup, store, reason), nullptr);
  EXPECT_TRUE(reason.contains("not a group")) << reason;
  GroupNode oneChild(&backend);
  oneChild.children.push_back(std::make_unique<GroupNode>(&backend));
  EXPECT_EQ(checkVoiceModelTree(oneChild, store, reason), nullptr);
  EXPECT_TRUE(reason.contains("1 children")) << reason;
}

}  // namespace
}  // namespace morvanta
