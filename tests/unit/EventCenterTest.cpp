/*
 * Exercises the process-wide EventCenter through small listeners that append text to a shared log,
 * so that one comparison checks who ran, how often and in what order. The fixture clears the
 * centre around each test, and the tests then add, remove and trigger by event name. They pin down
 * call order, which duplicate a removal takes, the argument type bound to a name, changes made
 * during a trigger, and an exception from a listener.
 */
#include <gtest/gtest.h>

#include "framework/EventCenter.h"

using pq::EventAction;
using pq::EventActionOf;
using pq::EventCenter;
using pq::ListenerId;

namespace {

struct Screen {
  std::vector<std::string>* log;
  std::string id;
  void Refresh() { log->push_back(id + ".Refresh"); }
  void Other() { log->push_back(id + ".Other"); }
  void Count(int n) { log->push_back(id + ".Count" + std::to_string(n)); }
};

// The centre is a singleton and its listeners point at Screen objects local to a test body.
// Clearing before and after each test keeps a later trigger from reaching a Screen that is gone.
class EventCenterTest : public ::testing::Test {
 protected:
  void SetUp() override { EventCenter::GetInstance().Clear(); }
  void TearDown() override { EventCenter::GetInstance().Clear(); }
  EventCenter& ec = EventCenter::GetInstance();
  std::vector<std::string> log;
};

TEST_F(EventCenterTest, TriggerCallsListenersInOrderAndUnknownNamesDoNothing) {
  Screen a{&log, "a"}, b{&log, "b"};
  ec.AddEventListener("CheckShopRedDot", EventAction::Of(&a, &Screen::Refresh));
  ec.AddEventListener("CheckShopRedDot", EventAction::Of(&b, &Screen::Refresh));
  ec.AddEventListener("CheckShopRedDot", EventAction::Of(&a, &Screen::Other));
  EXPECT_NO_THROW(ec.EventTrigger("NobodyListens"));
  ec.EventTrigger("CheckShopRedDot");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Refresh", "b.Refresh", "a.Other"}));
}

// With a, b, a registered, taking the last match leaves a, b; taking the first would leave b, a,
// which the log comparison would show.
TEST_F(EventCenterTest, RemovalTakesTheLastOccurrenceOfTheSameOwnerAndMethod) {
  Screen a{&log, "a"}, b{&log, "b"};
  ec.AddEventListener("E", EventAction::Of(&a, &Screen::Refresh));
  ec.AddEventListener("E", EventAction::Of(&b, &Screen::Refresh));
  ec.AddEventListener("E", EventAction::Of(&a, &Screen::Refresh));
  ec.RemoveEventListener("E", ListenerId::Of(&a, &Screen::Other));  // other method: nothing
  ec.RemoveEventListener("E", ListenerId::Of(&a, &Screen::Refresh));
  ec.EventTrigger("E");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Refresh", "b.Refresh"})) << "the later a.Refresh went";
  log.clear();
  ec.RemoveEventListener("E", ListenerId::Of(&a, &Screen::Refresh));
  ec.RemoveEventListener("E", ListenerId::Of(&b, &Screen::Refresh));
  ec.EventTrigger("E");
  EXPECT_TRUE(log.empty());
  ec.RemoveEventListener("Missing", ListenerId::Of(&a, &Screen::Refresh));  // ignored
  ec.AddEventListener("E", EventAction::Of(&a, &Screen::Refresh));
  // The count also covers the ignored removal: had "Missing" been inserted by it, the size would
  // be 2.
  EXPECT_EQ(ec.eventDic.size(), 1u) << "the emptied entry is reused";
  ec.EventTrigger("E");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Refresh"}));
}

TEST_F(EventCenterTest, ArgumentKindIsFixedByTheFirstListener) {
  Screen a{&log, "a"};
  ec.AddEventListener<int>("Typed", EventActionOf<int>::Of(&a, &Screen::Count));
  ec.EventTrigger<int>("Typed", 7);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Count7"}));
  EXPECT_THROW(ec.EventTrigger("Typed"), std::logic_error);
  EXPECT_THROW(ec.AddEventListener("Typed", EventAction::Of(&a, &Screen::Refresh)), std::logic_error);
  EXPECT_THROW(ec.EventTrigger<std::string>("Typed", "x"), std::logic_error);
  EXPECT_THROW(ec.RemoveEventListener("Typed", ListenerId::Of(&a, &Screen::Refresh)), std::logic_error);
  ec.EventTrigger<int>("Typed", 8);
  // The two entries are a.Count7 and a.Count8, so none of the four throwing calls ran a listener
  // or dropped the int one.
  EXPECT_EQ(log.size(), 2u) << "failed calls changed nothing";
  // Removing the whole event also releases its argument type, which lets the same name take a
  // string listener next.
  ec.RemoveEvent("Typed");
  ec.AddEventListener<std::string>(
      "Typed", EventActionOf<std::string>::Named(&a, "s", [&](std::string s) { log.push_back(s); }));
  ec.EventTrigger<std::string>("Typed", "fresh");
  EXPECT_EQ(log.back(), "fresh");
}

TEST_F(EventCenterTest, ATriggerWalksTheListAsItStood) {
  Screen a{&log, "a"}, b{&log, "b"};
  ec.AddEventListener("E", EventAction::Named(&a, "adder", [&] {
                        log.push_back("adder");
                        ec.AddEventListener("E", EventAction::Of(&b, &Screen::Refresh));
                        ec.RemoveEventListener("E", ListenerId::Of(&a, &Screen::Refresh));
                      }));
  ec.AddEventListener("E", EventAction::Of(&a, &Screen::Refresh));
  ec.EventTrigger("E");
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "a.Refresh"}));
  log.clear();
  // This pass runs adder and the b.Refresh added last time. The adder appends another b.Refresh,
  // which again waits for the next trigger, so only one shows here.
  ec.EventTrigger("E");
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "b.Refresh"}));
}

TEST_F(EventCenterTest, AFailingListenerStopsTheTriggerAndReachesTheCaller) {
  Screen a{&log, "a"};
  ec.AddEventListener("E", EventAction::Named(&a, "bad", [] { throw std::runtime_error("listener failed"); }));
  // Registered after the throwing listener, so an empty log proves that the walk ended at the
  // exception.
  ec.AddEventListener("E", EventAction::Of(&a, &Screen::Refresh));
  EXPECT_THROW(ec.EventTrigger("E"), std::runtime_error);
  EXPECT_TRUE(log.empty());
}

}  // namespace
