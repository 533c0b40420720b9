/*
 * Checks how a node's path is built and how a posted event travels from there to the listeners. A
 * path holds one index and one list per level, from the node up, and ends with the root's id if it
 * gets that far. With false as last argument postEvent runs the handlers before it returns; with
 * true the event waits until the message loop runs, so those tests call test::drainMessageQueue
 * before they read the recorder's events. Listeners join when constructed and leave when
 * destroyed, and CountedEvent::live shows whether events were freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/EventBus.h"
#include "runtime/TestTree.h"
#include "support/CountedEvent.h"
#include "support/MessagePump.h"
#include "support/RecordingListener.h"

namespace morvanta {
namespace {

using test::CountedEvent;
using test::RecordingListener;
using test::TreeNode;
using test::TreeRoot;

struct OtherEvent : juce::Message {};

// --- buildModelPath ---------------------------------------------------------

struct PathCase {
  const char* name;
  // Builds a tree (kept alive by the fixture) and answers the node to look up.
  std::function<const ModelNode&(TreeRoot& root, TreeNode& loose)> build;
  // The table is built before the test makes its root, so a case can say only that the id belongs
  // there, not its value.
  bool rootIdLast;           // the root's id closes `indices`
  std::vector<int> indices;  // without the root id
  std::vector<int> lists;
  bool detached;
};

// Test names carry the case name; print only that.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class BuildModelPath : public testing::TestWithParam<PathCase> {};

TEST_P(BuildModelPath, DescribesTheNodeLeafFirst) {
  const PathCase& c = GetParam();
  TreeRoot root;
  TreeNode loose;
  const ModelPath path = buildModelPath(c.build(root, loose));
  std::vector<int> indices = c.indices, lists = c.lists;
  if (c.rootIdLast) {
    // The root closes the path with its id as index and 0 as list, so ThreeLevelsBelowTheRoot
    // expects {1, 3, 1, id} and {1, 0, 1, 0}.
    indices.push_back(root.id());
    lists.push_back(0);
  }
  EXPECT_EQ(path.indices, indices);
  EXPECT_EQ(path.lists, lists);
  EXPECT_EQ(path.detached, c.detached);
  EXPECT_EQ(path.reachesRoot, !c.detached);
  EXPECT_EQ(path.rootId(), c.detached ? -1 : root.id());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildModelPath,
    testing::Values(
        PathCase{"Root", [](TreeRoot& root, TreeNode&) -> const ModelNode& { return root; }, true, {}, {}, false},
        PathCase{"ThreeLevelsBelowTheRoot",
                 [](TreeRoot& root, TreeNode&) -> const ModelNode& {
                   root.add(1);
                   // Indices count within one list: this child in list 0 does not move the next
                   // child of list 1, which gets index 1.
                   root.add(0);
                   TreeNode& middle = root.add(1);  // index 1 of list 1
                   middle.add(0);
                   middle.add(0);
                   middle.add(0);
                   TreeNode& lower = middle.add(0);  // index 3 of list 0
                   lower.add(1);
                   return lower.add(1);  // index 1 of list 1
                 },
                 true,
                 {1, 3, 1},
                 {1, 0, 1},
                 false},
        PathCase{"ChainEndingAtAParentlessNodeIsDetached",
                 [](TreeRoot&, TreeNode& loose) -> const ModelNode& {
                   loose.add(0);
                   return loose.add(1).add(0);
                 },
                 false,
                 {0, 0},
                 {0, 1},
                 true},
        PathCase{"ParentlessNodeIsDetachedWithNoLevels",
                 [](TreeRoot&, TreeNode& loose) -> const ModelNode& { return loose; },
                 false,
                 {},
                 {},
                 true},
        PathCase{"NodeItsParentDoesNotListAnswersMinusOne",
                 [](TreeRoot& root, TreeNode& loose) -> const ModelNode& {
                   // A parent that does not know the node yields -1 for both index and list, but
                   // the walk goes on to the root, so the path is not detached.
                   loose.setParent(&root);  // claims a parent that does not hold it
                   return loose;
                 },
                 true,
                 {-1},
                 {-1},
                 false}),
    [](const testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

// --- delivery ---------------------------------------------------------------

// Appends "<name>:<event class>" to a shared log and runs an optional action
// on each delivery.
class LoggingListener final : public ModelListener {
 public:
  // The base constructor joins the bus before log_, name_ and onEvent_ are built, and the base
  // destructor leaves it after they are gone. That works because these listeners are made,
  // destroyed and called on one thread; with deliveries on other threads they would need the
  // deferred form of ModelListener.
  LoggingListener(std::vector<std::string>& log, std::string name, int kind = 1,
                  std::function<void(const ModelChangeEvent&)> onEvent = {})
      : ModelListener(kind), log_(log), name_(std::move(name)), onEvent_(std::move(onEvent)) {}
  ~LoggingListener() = default;

  void handleModelEvent(const ModelPath&, const ModelChangeEvent& event) override {
    log_.push_back(name_ + ":" + test::eventClassName(event));
    if (onEvent_) onEvent_(event);
  }

 private:
  // Held by reference, so the log must be declared before the listener in order to outlive it.
  std::vector<std::string>& log_;
  const std::string name_;
  const std::function<void(const ModelChangeEvent&)> onEvent_;
};

TEST(EventBus, PostingForARootDeliversItsIdAndFreesTheEvent) {
  TreeRoot root;
  RecordingListener recorder(root.id());
  postEvent(root, std::make_unique<CountedEvent>(), false);
  ASSERT_EQ(recorder.count(), 1u);
  EXPECT_EQ(recorder.paths()[0].indices, std::vector<int>{root.id()});
  EXPECT_EQ(recorder.paths()[0].lists, std::vector<int>{0});
  EXPECT_EQ(recorder.trace(), "Counted");
  EXPECT_EQ(CountedEvent::live, 0);
}

TEST(EventBus, APostForADetachedChainIsFreedAndReachesNobody) {
  TreeNode loose;
  TreeNode& leaf = loose.add(0).add(1);
  RecordingListener recorder;
  const long madeBefore = CountedEvent::made;
  postEvent(leaf, std::make_unique<CountedEvent>(), false);
  postEvent(loose, std::make_unique<CountedEvent>(), true);  // asynchronous: dropped before queueing
  EXPECT_EQ(CountedEvent::made - madeBefore, 2);
  // Checked before the queue is drained: the asynchronous event is gone already, not waiting
  // there.
  EXPECT_EQ(CountedEvent::live, 0);
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(recorder.count(), 0u);
}

TEST(EventBus, ListenersAreCalledKindTwoFirstThenOneThenZeroEachInRegistrationOrder) {
  TreeRoot root;
  std::vector<std::string> log;
  // Constructed in the order zero, oneA, two, oneB. Kind decides first, and the order of
  // construction only between oneA and oneB.
  LoggingListener zero(log, "zero", 0);
  LoggingListener oneA(log, "oneA", 1);
  LoggingListener two(log, "two", 2);
  LoggingListener oneB(log, "oneB");  // the default kind is 1
  EXPECT_EQ(oneB.listenerKind(), 1);
  postEvent(root, std::make_unique<OtherEvent>(), false);
  EXPECT_EQ(log, (std::vector<std::string>{"two:Other", "oneA:Other", "oneB:Other", "zero:Other"}));
}

TEST(EventBus, ANestedPostIsDeliveredToEveryoneBeforeTheHandlerReturns) {
  TreeRoot root;
  std::vector<std::string> log;
  LoggingListener first(log, "first", 2, [&](const ModelChangeEvent& event) {
    // The nested post comes back to this handler too; without this check it would post again
    // without end.
    if (dynamic_cast<const OtherEvent*>(&event) == nullptr) return;
    postEvent(root, std::make_unique<CountedEvent>(), false);
    log.push_back("first:returns");
  });
  LoggingListener second(log, "second", 1);
  postEvent(root, std::make_unique<OtherEvent>(), false);
  // `second` sees the nested event before the outer one that caused it, so a handler cannot rely
  // on events coming in the order in which they were posted.
  EXPECT_EQ(log, (std::vector<std::string>{"first:Other", "first:Counted", "second:Counted", "first:returns",
                                           "second:Other"}));
  EXPECT_EQ(CountedEvent::live, 0);
}

TEST(EventBus, ADestroyedListenerIsNotCalledAgain) {
  TreeRoot root;
  std::vector<std::string> log;
  auto gone = std::make_unique<LoggingListener>(log, "gone", 0);
  LoggingListener stays(log, "stays", 0);
  gone.reset();
  postEvent(root, std::make_unique<OtherEvent>(), false);
  EXPECT_EQ(log, std::vector<std::string>{"stays:Other"});
}

TEST(EventBus, AThrowingHandlerEndsTheDeliveryAndReachesThePoster) {
  TreeRoot root;
  std::vector<std::string> log;
  // Kind 2 puts the thrower ahead of `later`, whose missing log entry shows that the delivery
  // stopped; the event is still freed as the exception passes.
  LoggingListener thrower(log, "thrower", 2, [](const ModelChangeEvent&) { throw std::runtime_error("handler"); });
  LoggingListener later(log, "later", 1);
  EXPECT_THROW(postEvent(root, std::make_unique<CountedEvent>(), false), std::runtime_error);
  EXPECT_EQ(log, std::vector<std::string>{"thrower:Counted"});
  EXPECT_EQ(CountedEvent::live, 0);
  // The read section was ended: registering waits for no delivery (it would hang otherwise).
  LoggingListener registeredAfter(log, "after", 0);
}

TEST(EventBus, AnAsynchronousPostArrivesOnTheMessageThreadWithThePathOfPostingTime) {
  TreeRoot root;
  root.add(0);
  root.add(0);
  TreeNode& moving = root.add(0);  // index 2 of list 0
  RecordingListener recorder(root.id());

  postEvent(moving, std::make_unique<CountedEvent>(), true);
  EXPECT_EQ(recorder.count(), 0u);  // queued, not delivered
  root.remove(0, 0);                // the node moves to index 1
  ASSERT_TRUE(test::drainMessageQueue());

  ASSERT_EQ(recorder.count(), 1u);
  // Two children are left in the list after the removal, so index 2 names none of them. A handler
  // must not take an asynchronous path for the node's present place.
  EXPECT_EQ(recorder.paths()[0].indices, (std::vector<int>{2, root.id()}));
  EXPECT_TRUE(recorder.allOnMessageThread());
  EXPECT_EQ(CountedEvent::live, 0);
  EXPECT_EQ(EventBus::relaysMade(), 1);
}

TEST(EventBus, PostsFromAnotherThreadArriveOnTheMessageThreadInPostingOrder) {
  TreeRoot root;
  TreeNode& first = root.add(0);
  TreeNode& second = root.add(1);
  RecordingListener recorder(root.id());
  std::thread poster([&] {
    for (int i = 0; i < 20; ++i) postEvent(i % 2 == 0 ? first : second, std::make_unique<CountedEvent>(), true);
  });
  // Joined first, so the twenty events are queued before this thread delivers the first; the
  // alternating lists 0 and 1 make a swap show in the trace.
  poster.join();
  ASSERT_TRUE(test::drainMessageQueue());
  std::string expected;
  for (int i = 0; i < 20; ++i)
    expected += std::string(i == 0 ? "" : " ") + (i % 2 == 0 ? "Counted@0:0" : "Counted@1:0");
  EXPECT_EQ(recorder.trace(), expected);
  EXPECT_TRUE(recorder.allOnMessageThread());
  EXPECT_EQ(CountedEvent::live, 0);
}

// A handler that makes or destroys a listener on its own thread would wait
// for its own delivery forever; the process ends with a message instead.
TEST(EventBusDeathTest, RegisteringInsideADeliveryOnTheSameThreadEndsTheProcess) {
  // Builds tree, listener and post in one call, since EXPECT_DEATH runs its statement in a child
  // process. `inHandler` can be captured by reference because the synchronous post ends before
  // this call does.
  const auto postWith = [](std::function<void()> inHandler) {
    TreeRoot root;
    std::vector<std::string> log;
    LoggingListener listener(log, "l", 1, [&](const ModelChangeEvent&) { inHandler(); });
    postEvent(root, std::make_unique<OtherEvent>(), false);
  };
  const char* message = "ModelListener created or destroyed during a delivery on the same thread";
  EXPECT_DEATH(postWith([] {
                 std::vector<std::string> log;
                 LoggingListener created(log, "created");
               }),
               message);
  std::vector<std::string> log;
  auto victim = std::make_unique<LoggingListener>(log, "victim", 0);
  // `listener` has kind 1 and `victim` kind 0, so the victim is destroyed before its turn. The
  // reset happens in the child process only; in the parent the victim goes at the end of the test,
  // outside a delivery.
  EXPECT_DEATH(postWith([&] { victim.reset(); }), message);
}

TEST(EventBusDeathTest, AListenerKindOutsideZeroToTwoEndsTheProcess) {
  std::vector<std::string> log;
  // The kind is checked during construction, so no post is needed.
  EXPECT_DEATH(LoggingListener(log, "bad", 3), "kind must be 0, 1 or 2");
}

}  // namespace
}  // namespace morvanta
