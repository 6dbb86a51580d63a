/*
 * Checks the timer order of the virtual clock: callbacks run by due time as the test moves the
 * clock, not inside the call that sets them.
 */
#include "corvexa/engine/platform/scheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace corvexa::engine {
namespace {

TEST(VirtualScheduler, RunsTimersInDueOrderIncludingNestedOnes) {
  VirtualScheduler s(0);
  std::string log;
  s.setTimeout([&] { log += "b"; }, 20);
  s.setTimeout(
      [&] {
        log += "a";
        s.setTimeout([&] { log += "c"; }, 15);  // due at 25, after b
      },
      10);
  auto cancelled = s.setTimeout([&] { log += "x"; }, 5);
  s.clearTimeout(cancelled);
  s.advance(19);
  EXPECT_EQ(log, "a");
  EXPECT_EQ(s.now(), 19);
  // The clock reaches 29, past b at 20 and c at 25. Were c's delay counted from 19 and not from
  // a's run at 10, it would be due at 34 and missing here.
  s.advance(10);
  EXPECT_EQ(log, "abc");
}

TEST(VirtualScheduler, ZeroDelayTimersRunInTheOrderTheyWereSet) {
  VirtualScheduler s(0);
  std::string log;
  for (char c : std::string("xyz")) s.setTimeout([&, c] { log += c; }, 0);
  EXPECT_EQ(log, "");  // never inside setTimeout()
  s.runPending();
  EXPECT_EQ(log, "xyz");
}

}  // namespace
}  // namespace corvexa::engine
