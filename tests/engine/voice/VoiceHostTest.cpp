/*
 * Covers the life of a voice engine host: made from parameter bytes, bound to its children,
 * driven, reset, cloned and bound again. The model tests start from the working layout of
 * build::voiceHost, alter it, and expect the load to answer null when parameters and children no
 * longer fit together. Because loading also binds, a faulty layout shows up as a failed load with
 * an error, not as a host that misbehaves later. One test skips the host node and builds a
 * VoiceEngine straight from a config whose nodes the test itself owns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/modelwriter/ExcitationBuilders.h"
#include "engine/modules/ConditionedLayerNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/voice/AnalysisFrontNode.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "engine/voice/VoiceEngine.h"
#include "engine/voice/VoiceEngineConfig.h"
#include "engine/voice/VoiceEngineTailNode.h"
#include "tests/engine/voice/VoiceHostKit.h"

namespace morvanta {
namespace {

using test::HostDriver;
using test::VoiceLoader;

// Child positions of the test host (no pre-layer, no extra stream).
enum Child {
  // The values are indexes into the spec's children, 0 for the analysis node up to 12 for the
  // tail, so their order must follow the layout. Once a pre layer is inserted at index 1, the
  // names after kAnalysis point one place too low.
  kAnalysis,
  kConditionA,
  kConditionB,
  kBands,
  kTable,
  kAux,
  kPrimary,
  kSecondary,
  kOutput,
  kInput,
  kCondition,
  kMix,
  kTail
};

// Releases the node only when the cast succeeded; otherwise `node` still owns it and frees it on
// return.
std::unique_ptr<VoiceEngineNode> asHost(std::unique_ptr<GraphNode> node) {
  auto* host = dynamic_cast<VoiceEngineNode*>(node.get());
  if (host != nullptr) node.release();
  return std::unique_ptr<VoiceEngineNode>(host);
}

TEST(VoiceEngineNodeTest, FactoryTable) {
  // Copies the bytes into 32-bit words so that the factory gets an aligned pointer. The word count
  // is rounded up, while the byte count is passed on exactly, because the factory judges the
  // length by it.
  const auto make = [](std::vector<std::uint8_t> bytes) {
    std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return makeVoiceEngineNode(nullptr, words.data(), static_cast<int>(bytes.size()), {});
  };
  build::VoiceEngineWords words;
  words.extraValue = 0.25f;
  words.gateNoise = true;
  auto node = make(build::voiceEngineParams(words));
  auto* host = dynamic_cast<VoiceEngineNode*>(node.get());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->settings().extraValue, 0.25f);  // unaligned at byte 14
  EXPECT_TRUE(host->settings().gateNoise);
  EXPECT_FALSE(host->settings().useExtraStream);
  EXPECT_EQ(host->hostFlags, EngineHostNode::kAcceptsBlockCallback | EngineHostNode::kConcreteHost);
  // The engine comes into being when the children are bound, so a node fresh from the factory has
  // none.
  EXPECT_EQ(host->engine(), nullptr);

  std::vector<std::uint8_t> bytes = build::voiceEngineParams(words);
  // Sixteen bytes end inside extraValue, which takes bytes 14 to 17. Twenty bytes are refused as
  // well, so the length has to match and not merely suffice.
  std::vector<std::uint8_t> sixteen(bytes.begin(), bytes.begin() + 16);
  std::vector<std::uint8_t> twenty = bytes;
  twenty.resize(20);
  EXPECT_EQ(make(sixteen), nullptr);
  EXPECT_EQ(make(twenty), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The log gains are exponentiated, and the result has to fit a float: exp(89) is about 4.5e38,
  // above the float limit of about 3.4e38, so 89 is refused although it is finite itself.
  for (auto change : std::vector<std::function<void(build::VoiceEngineWords&)>>{
           [](build::VoiceEngineWords& w) { w.featureCount = 0; },
           [](build::VoiceEngineWords& w) { w.featureCount = -2; },
           [&](build::VoiceEngineWords& w) { w.logGainA = nan; },
           [](build::VoiceEngineWords& w) { w.logGainB = 89.0f; },
           [&](build::VoiceEngineWords& w) { w.extraValue = inf; },
       }) {
    // Each change is applied to fresh default words, so a refusal can be put down to that one
    // field.
    build::VoiceEngineWords bad;
    change(bad);
    EXPECT_EQ(make(build::voiceEngineParams(bad)), nullptr);
  }
  build::VoiceEngineWords quiet;
  quiet.logGainA = -inf;  // a gain of 0 is finite
  EXPECT_NE(make(build::voiceEngineParams(quiet)), nullptr);
}

TEST(VoiceEngineNodeTest, BindChecksTheChildLayout) {
  VoiceLoader loader;
  NodeSpec good = build::voiceHost();
  ASSERT_EQ(good.children.size(), 13u);
  auto host = asHost(loader.load(good));
  ASSERT_NE(host, nullptr);
  // The tail flag is not among the flags of a factory-made node; binding adds it. The source
  // callback flag stays clear because this host has no glottal table.
  EXPECT_NE(host->hostFlags & EngineHostNode::kHasTailNode, 0);
  EXPECT_EQ(host->hostFlags & EngineHostNode::kAcceptsSourceCallback, 0);
  EXPECT_EQ(host->frameSize, 240);
  EXPECT_EQ(host->analysisMode, 1);

  // usePreLayer set while child 1 is a conditioned layer, and a real pre-layer
  // with the flag clear: both shift the layout.
  NodeSpec withFlag = good;
  // Byte 12 is usePreLayer. When it is set the host takes child 1 as the pre layer and looks for
  // the others one place further on.
  withFlag.params[12] = 1;
  EXPECT_EQ(loader.load(withFlag), nullptr);
  NodeSpec withPre = good;
  withPre.children.insert(withPre.children.begin() + 1, build::identity());
  EXPECT_EQ(loader.load(withPre), nullptr);
  // Now the flag and the inserted child agree, and the same layout binds.
  withPre.params[12] = 1;
  EXPECT_NE(loader.load(withPre), nullptr);
  // A band merge with three outputs under a factory-made host.
  NodeSpec threeOutputs = good;
  // Three outputs of 16 values make the 48 constants. The third output would feed an extra stream,
  // which this host does not use.
  threeOutputs.children[kBands] =
      build::bandMerge(3, {{0, 16, 0, 0, build::constantLayer(std::vector<float>(48), 11)}});
  EXPECT_EQ(loader.load(threeOutputs), nullptr);
  NodeSpec missing = good;
  // Drops the tail, the last child, which leaves 12 children.
  missing.children.pop_back();
  EXPECT_EQ(loader.load(missing), nullptr);
}

TEST(VoiceEngineNodeTest, CallbacksModeAndUnboundUse) {
  VoiceLoader loader;
  auto host = asHost(loader.load(build::voiceHost()));
  ASSERT_NE(host, nullptr);
  int seen = 0;
  // The callback may change the block in place before it leaves. It zeroes the first sample, which
  // the check on samples[240], the start of the second block, then finds in the output.
  host->setBlockCallback([&seen](float* samples, int count) {
    ++seen;
    samples[0] = 0.0f;
    EXPECT_EQ(count, 240);
  });
  bool pulsed = false;
  host->setSourceCallback(
      [&pulsed](std::vector<GlottalPulseParams>&, const GlottalPulseParams*, int, bool) { pulsed = true; });
  host->setMode(3);
  EXPECT_EQ(host->getMode(), 3);
  HostDriver driver(*host, loader.backend(), 9);
  const test::HostOutput out = driver.run(20, 220.0f);
  // The end mark flushes the delayed blocks, so 20 frames give 20 blocks and 20 calls of the
  // callback.
  EXPECT_EQ(seen, 20);
  EXPECT_EQ(out.samples[240], 0.0f);
  EXPECT_FALSE(pulsed);  // no enabled glottal table: ignored
  // A reset puts the mode back to 0.
  host->reset();
  EXPECT_EQ(host->getMode(), 0);

  // The clone keeps neither the callback nor the mode.
  host->setMode(2);
  auto copy = asHost(host->clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getMode(), 0);
  HostDriver copyDriver(*copy, loader.backend(), 9);
  copyDriver.run(20, 220.0f);
  // The copy has rendered 20 frames of its own, yet the count has not moved from the 20 of the
  // first host.
  EXPECT_EQ(seen, 20);

  // Without an engine: silence, and the mode reads 0.
  VoiceEngineNode unbound(loader.backend());
  unbound.setMode(5);
  EXPECT_EQ(unbound.getMode(), 0);
  EXPECT_EQ(unbound.delayFrames(), 0);
  HostDriver idle(unbound, loader.backend(), 9);
  const test::HostOutput nothing = idle.run(10, 220.0f);
  EXPECT_TRUE(nothing.samples.empty());
  // The run does send the end mark, but without an engine nothing passes it on.
  EXPECT_FALSE(nothing.endSeen);
}

TEST(VoiceEngineNodeTest, RebindReturnsEveryPooledBlockFirst) {
  VoiceLoader loader;
  auto host = asHost(loader.load(build::voiceHost()));
  ASSERT_NE(host, nullptr);
  HostDriver driver(*host, loader.backend(), 9);
  // Thirty frames go well past the delay, so blocks are in flight inside the engine when it is
  // bound again.
  for (int i = 0; i < 30; ++i) driver.call(1, 220.0f, false);
  // Holding the pools by shared_ptr keeps them alive after the engine that made them has been
  // replaced, so their masks can still be read.
  std::shared_ptr<BufferPool> frames = host->engine()->framePool();
  std::shared_ptr<BufferPool> spectra = host->engine()->spectrumPool();
  // A set bit marks a free block, so a mask of 64 ones means that nothing is lent out.
  EXPECT_NE(frames->freeMask(), ~std::uint64_t{0});
  ASSERT_TRUE(host->bindChildren());
  // Only the driver's output list still holds a block of the last call;
  // the next call hands it back.
  EXPECT_EQ(std::popcount(~frames->freeMask()), 1);
  EXPECT_EQ(spectra->freeMask(), ~std::uint64_t{0});
  // A call without frames still refills the driver's output list, and that gives the last old
  // block back to its pool.
  driver.call(0, 220.0f, false);
  EXPECT_EQ(frames->freeMask(), ~std::uint64_t{0});
  // The new engine works from a pool of its own, not from the one its predecessor used.
  EXPECT_NE(host->engine()->framePool(), frames);
}

TEST(VoiceEngineTest, EngineFromAConfigWithTheExtraStream) {
  VoiceLoader loader;
  // Three outputs, one per stream, of 16 values each.
  const std::vector<float> cepstra(48, 0.0f);
  auto analysis = loader.loadAs<AnalysisFrontNode>(build::analysisFront(1, 48000, 0.005f, 0));
  auto conditioned = loader.loadAs<ConditionedLayerNode>(build::concatConditioned(build::identity()));
  auto bands = loader.loadAs<BandMergeNode>(build::bandMerge(3, {{0, 16, 0, 0, build::constantLayer(cepstra, 11)}}));
  auto table = loader.loadAs<VectorParamNode>(build::vector({1}));
  auto aux = loader.loadAs<LayerNode>(build::constantLayer({1, 1}, 11));
  build::StreamWindow window;
  std::vector<std::unique_ptr<StreamNode>> streams;
  for (int s = 0; s < 3; ++s) streams.push_back(loader.loadAs<StreamNode>(build::directCepstralStream(window)));
  auto output = loader.loadAs<LayerNode>(build::pairUnpackingLayer());
  auto input = loader.loadAs<LayerNode>(build::pairPackingLayer());
  auto condition = loader.loadAs<ConditionedLayerNode>(build::pairSelectingLayer(11));
  auto mix = loader.loadAs<LayerNode>(build::sequential({}));
  auto tail = loader.loadAs<VoiceEngineTailNode>(build::voiceEngineTail(1, 1, 1, 9));
  // The config holds plain pointers. The unique_ptrs above own the nodes and must outlive the
  // engines built from it.
  VoiceEngineConfig config;
  config.analysisNode = analysis.get();
  config.conditionLayerA = conditioned.get();
  config.bandMerge = bands.get();
  config.harmonicTable = table.get();
  config.auxLayer = aux.get();
  config.primaryStream = streams[0].get();
  config.secondaryStream = streams[1].get();
  config.extraStream = streams[2].get();
  config.useExtraStream = true;
  config.outputLayer = output.get();
  config.inputLayer = input.get();
  config.conditionLayer = condition.get();
  config.mixLayer = mix.get();
  config.tailNode = tail.get();
  config.featureCount = 2;
  config.sampleRateAsFloat = 48000.0f;
  {
    // The inner scope destroys this engine before the config is changed and a second one is built
    // on the same nodes.
    VoiceEngine engine(config);
    EXPECT_EQ(engine.pathCount(), 2);
    EXPECT_EQ(engine.lastPath(), 1);
    // The reader count follows the streams: primary, secondary and extra make three, and the
    // engine without the extra stream reports two.
    EXPECT_EQ(engine.excitationReaders(), 3);
    EXPECT_EQ(engine.frameSize(), 240);
    EXPECT_EQ(engine.fftLength(), 2048);
    // The extra stream filters the source too: twice the harmonic host's level.
    TensorList frames =
        test::framesOf(loader.backend(), std::vector<std::vector<float>>(40, {0, 0, 0, 0, 0, 0, 0, 0, 220}), true);
    BufferList out;
    EngineBlockRecord record;
    record.outputs = &out;
    record.frames = &frames;
    // Forty frames and the end mark arrive in a single call, so this one call must give the 40
    // blocks, those held back by the delay included.
    engine.processBlock(record, nullptr);
    EXPECT_EQ(out.size(), 40u);
    EXPECT_TRUE(out.endOfStream);
    engine.processBlock(record, nullptr);
    EXPECT_TRUE(out.empty());  // nothing after the end until reset
  }
  // Without the extra stream the merge must give two outputs, hence 2 x 16 = 32 constants.
  auto twoOutputs = loader.loadAs<BandMergeNode>(
      build::bandMerge(2, {{0, 16, 0, 0, build::constantLayer(std::vector<float>(32), 11)}}));
  config.bandMerge = twoOutputs.get();
  config.extraStream = nullptr;
  config.useExtraStream = false;
  config.featureCount = 0;
  VoiceEngine plain(config);
  EXPECT_EQ(plain.pathCount(), 1);
  EXPECT_EQ(plain.lastPath(), -1);
  EXPECT_EQ(plain.excitationReaders(), 2);
  EXPECT_FALSE(plain.hasTensorPool());
}

TEST(VoiceEngineNodeTest, FeatureCountMustDivideTheHop) {
  // A hop of 20 samples: 10 features divide it, 8 do not.
  for (const auto& [features, accepted] :
       std::vector<std::pair<std::uint8_t, bool>>{{10, true}, {8, false}, {6, false}}) {
    SCOPED_TRACE(static_cast<int>(features));
    VoiceLoader loader;
    NodeSpec host = build::voiceHost();
    // The frame period is in seconds, so 20 / 48000 at 48000 Hz gives a hop of 20 samples.
    host.children[kAnalysis] = build::analysisFront(1, 48000, 20.0f / 48000.0f, 0);
    // Writes the low byte of the feature count. 20 / 10 leaves 2 samples per feature, while 20 / 8
    // and 20 / 6 are not whole numbers.
    host.params[0] = features;
    EXPECT_EQ(loader.load(host) != nullptr, accepted);
  }
}

// Each fault as a written model: the load answers null and names the host,
// without ending the process.
TEST(VoiceEngineNodeTest, HostileModelsFailTheLoad) {
  const std::vector<float> cepstra(32, 0.0f);
  build::Conv stride2;
  stride2.kernelLength = 1;
  stride2.stride = 2;
  build::Conv longWindow;
  longWindow.kernelLength = 120;  // 119 frames of latency: over half a second
  const std::vector<float> zeros11(11 * 2, 0.0f);
  std::vector<NodeSpec> auxTaps;
  // One 2 x 11 matrix per tap, 120 in number to match the kernel length, so the long delay is the
  // only fault.
  for (int t = 0; t < 120; ++t) auxTaps.push_back(build::matrix(DenseWeights{2, 11, zeros11}));
  using Change = std::function<void(NodeSpec&)>;
  // The names serve as trace labels, and the changes work on a default host. A feature count of 3
  // is refused although 240 / 3 = 80 is whole, so dividing the hop is not the only condition.
  const std::vector<std::pair<std::string, Change>> faults = {
      {"no analysis node", [](NodeSpec& h) { h.children[kAnalysis] = build::auxiliary(); }},
      {"no tail node", [](NodeSpec& h) { h.children[kTail] = build::auxiliary(); }},
      {"no band merge", [](NodeSpec& h) { h.children[kBands] = build::identity(); }},
      {"no stage layer", [](NodeSpec& h) { h.children[kMix] = build::vector({1}); }},
      {"no conditioned layer", [](NodeSpec& h) { h.children[kConditionB] = build::identity(); }},
      {"FFT lengths differ",
       [](NodeSpec& h) {
         // Only the secondary stream gets the wider window, so its transform length no longer
         // matches the primary's.
         build::StreamWindow two;
         two.framesPerWindow = 2;
         h.children[kSecondary] = build::directCepstralStream(two);
       }},
      {"no bands", [](NodeSpec& h) { h.children[kBands] = build::bandMerge(2, {}); }},
      {"odd band width",
       [&](NodeSpec& h) {
         // Two outputs of 15 values match the 30 constants, which leaves the odd width as the
         // fault.
         h.children[kBands] = build::bandMerge(2, {{0, 15, 0, 0, build::constantLayer(std::vector<float>(30), 11)}});
       }},
      {"band wider than the FFT",
       [&](NodeSpec& h) {
         // 2050 is even, so it passes as a width but exceeds the 2048-point transform.
         h.children[kBands] =
             build::bandMerge(2, {{0, 2050, 0, 0, build::constantLayer(std::vector<float>(4100), 11)}});
       }},
      {"feature count 3", [](NodeSpec& h) { h.params[0] = 3; }},
      {"feature count over the hop",
       [](NodeSpec& h) {
         // The count is stored low byte first: 0 + 2 x 256 = 512, more than the 240 samples of a
         // hop.
         h.params[0] = 0;
         h.params[1] = 2;
       }},  // 512
      {"hop the streams refuse",
       [](NodeSpec& h) {  // 2048 x 8 samples need a 32768-point FFT
         h.children[kAnalysis] = build::analysisFront(1, 48000, 2048.0f / 48000.0f, 0);
         build::StreamWindow eight;
         eight.framesPerWindow = 8;
         // Both streams get the same window, so the load cannot fail merely because their
         // transform lengths differ.
         h.children[kPrimary] = build::directCepstralStream(eight);
         h.children[kSecondary] = build::directCepstralStream(eight);
       }},
      {"glottal table without rows",
       [](NodeSpec& h) {
         // The glottal table is enabled but has no rows to read pulses from.
         h.children[kAnalysis] = build::analysisFront(1, 48000, 0.005f, 0, build::glottalParams(true, 0.005f, {}, {}));
       }},
      {"aux layer with stride 2",
       [&](NodeSpec& h) {
         // With a stride of 2 the layer gives one output for two input frames and cannot keep step
         // with the stream. The kernel length of 1 keeps latency out of the case.
         h.children[kAux] = build::convMatrix(stride2, {build::matrix(DenseWeights{2, 11, zeros11})});
       }},
      {"unbounded delay", [&](NodeSpec& h) { h.children[kAux] = build::convMatrix(longWindow, auxTaps); }},
      {"tail mode 0 with one value", [](NodeSpec& h) { h.children[kTail] = build::voiceEngineTail(1, 1, 0, 1); }},
      {"embedded host", [](NodeSpec& h) { h = build::embeddedEngine(2, 0, 0, 0, std::move(h.children)); }},
  };
  for (const auto& [name, change] : faults) {
    SCOPED_TRACE(name);
    VoiceLoader loader;
    NodeSpec host = build::voiceHost();
    change(host);
    DeserializeError error;
    // The host is wrapped in a graph node, which makes it child 0 of the root. That is why the
    // error path must contain root/0.
    EXPECT_EQ(loader.load(build::graphNode({std::move(host)}), &error), nullptr);
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.path.find("root/0"), std::string::npos) << error.message();
  }
}

// Every layer the engine feeds must take the width it is given: the decoded
// frames (11 values here), the pre layer's output, the merged features (16)
// and the filter stage's frames. A layout where one cannot is refused by the
// bind; the same layout with the widths put right binds.
TEST(VoiceEngineNodeTest, LayersThatCannotTakeTheirFramesFailTheBind) {
  using Change = std::function<void(NodeSpec&)>;
  // Returns a change that sets the flag and inserts the layer together, since either one alone
  // would already fail the bind. The inner lambda copies `pre`, because the parameter is gone by
  // the time the change runs.
  const auto withPre = [](NodeSpec pre) {
    return [pre](NodeSpec& h) {
      h.params[12] = 1;
      h.children.insert(h.children.begin() + 1, pre);
    };
  };
  // The kernel layer takes `width` values per frame. The merged features are 16 wide, so 15 must
  // be refused and 16 accepted.
  const auto kernelStream = [](int width) {
    return [width](NodeSpec& h) {
      const NodeSpec kernel = build::constantLayer(std::vector<float>(32, 0.0f), width);
      h.children[kPrimary] = build::cepstralStream({}, kernel);
    };
  };
  const std::vector<float> cepstra(32, 0.0f);
  struct Case {
    std::string name;
    // The stage's layers are only fed when the stage runs, so their cases have to switch it on.
    bool filterStage;
    Change fault;
    // The same change with a fitting width, or null when the case has no such counterpart.
    Change fitted;
  };
  // The last argument of constantLayer is the width it takes, and the vector's length is what it
  // makes. A pre layer with 5 values and width 11 accepts the decoded frames but hands 5 values to
  // layers expecting 11. The band layer must take the 11 decoded values, not the 9 of a parameter
  // frame.
  const std::vector<Case> cases = {
      {"aux layer wider than the decoded frames", false,
       [](NodeSpec& h) { h.children[kAux] = build::constantLayer({1, 1}, 12); },
       [](NodeSpec& h) { h.children[kAux] = build::constantLayer({1, 1}, 11); }},
      {"aux layer narrower than the decoded frames", false,
       [](NodeSpec& h) { h.children[kAux] = build::constantLayer({1, 1}, 10); }, nullptr},
      {"aux layer inside a chain", false,
       [](NodeSpec& h) { h.children[kAux] = build::sequential({build::identity(), build::constantLayer({1, 1}, 12)}); },
       [](NodeSpec& h) { h.children[kAux] = build::sequential({build::identity(), build::constantLayer({1, 1}, 11)}); }},
      {"band layer", false,
       [&](NodeSpec& h) { h.children[kBands] = build::bandMerge(2, {{0, 16, 0, 0, build::constantLayer(cepstra, 9)}}); },
       nullptr},
      {"pre layer taking another width", false, withPre(build::constantLayer(std::vector<float>(11), 10)),
       withPre(build::constantLayer(std::vector<float>(11), 11))},
      {"pre layer making a width the aux and band layers cannot take", false,
       withPre(build::constantLayer(std::vector<float>(5), 11)), nullptr},
      {"stream kernel", false, kernelStream(15), kernelStream(16)},
      {"filter stage input layer", true,
       [](NodeSpec& h) { h.children[kInput] = build::constantLayer({0, 0}, 2); }, nullptr},
      {"filter stage conditioned layer", true,
       [](NodeSpec& h) { h.children[kCondition] = build::pairSelectingLayer(12); },
       [](NodeSpec& h) { h.children[kCondition] = build::pairSelectingLayer(11); }},
      {"filter stage mix layer", true, [](NodeSpec& h) { h.children[kMix] = build::constantLayer({0, 0}, 3); },
       [](NodeSpec& h) { h.children[kMix] = build::constantLayer({0, 0}, 2); }},
      {"filter stage output layer", true, [](NodeSpec& h) { h.children[kOutput] = build::constantLayer({0}, 3); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build::VoiceHostOptions options;
    options.filterStage = c.filterStage;
    VoiceLoader loader;
    NodeSpec host = build::voiceHost(options);
    c.fault(host);
    DeserializeError error;
    EXPECT_EQ(loader.load(host, &error), nullptr);
    // The code must be the bind's own, which shows that the nodes were read and only failed to fit
    // together.
    EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed) << error.message();
    // A std::function made from nullptr is empty and tests false, so these cases end after the
    // refusal.
    if (!c.fitted) continue;
    // Starts from a fresh spec, because `host` already carries the fault.
    NodeSpec fitted = build::voiceHost(options);
    c.fitted(fitted);
    auto bound = asHost(loader.load(fitted));
    ASSERT_NE(bound, nullptr);
    HostDriver driver(*bound, loader.backend(), 9);
    // Driving the host shows that the accepted widths also work while rendering. Forty frames in
    // calls of four outlast the delay, and the end mark flushes the rest.
    const test::HostOutput out = driver.run(40, 150.0f, 4);
    EXPECT_TRUE(out.endSeen);
    EXPECT_FALSE(out.samples.empty());
  }
}

}  // namespace
}  // namespace morvanta
