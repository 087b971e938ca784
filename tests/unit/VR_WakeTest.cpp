// The rule of the checks after waking from sleep and after the network came
// back: sequences of events, each with what the rule answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VR_Wake.h"

namespace {

// One event and, for R, N and D, the answer it must get: R resume, N
// network change (true: start the delay), D delay over (true: check); C a
// check that reached the server, X one that found no connection.
struct TStep {
  char Event;
  bool Checking = true;
  bool Answer = false;
};

void Expect(const std::vector<TStep>& Steps) {
  TWakeRule Rule;
  for (std::size_t I = 0; I < Steps.size(); ++I) {
    const TStep& S = Steps[I];
    SCOPED_TRACE(::testing::Message() << "step " << I << " " << S.Event << " checking " << S.Checking);
    switch (S.Event) {
      case 'R': EXPECT_EQ(Rule.Resumed(S.Checking), S.Answer); break;
      case 'N': EXPECT_EQ(Rule.NetworkChanged(S.Checking), S.Answer); break;
      case 'D': EXPECT_EQ(Rule.DelayOver(S.Checking), S.Answer); break;
      case 'C': Rule.CheckConnected(true); break;
      case 'X': Rule.CheckConnected(false); break;
      default: FAIL() << "no such event";
    }
  }
}

constexpr bool On = true, Off = false;

TEST(WakeRuleTest, AResumeChecksOnceAfterTheDelay) {
  Expect({{'R', On, true}, {'D', On, true}, {'D', On, false}});
  // Every resume once the former delay is over; a second resume within the
  // delay (the system may send more than one) asks for no second check.
  Expect({{'R', On, true}, {'R', On, false}, {'D', On, true}, {'R', On, true}, {'D', On, true}});
  // Online or not: waking is reason enough.
  Expect({{'X'}, {'R', On, true}, {'D', On, true}});
}

TEST(WakeRuleTest, WithCheckingOffNothingHappens) {
  Expect({{'R', Off, false}, {'D', Off, false}});
  Expect({{'X'}, {'N', Off, false}, {'D', Off, false}});
  // Switched off while the delay ran: no check when it is over.
  Expect({{'R', On, true}, {'D', Off, false}, {'R', On, true}, {'D', On, true}});
  Expect({{'X'}, {'N', On, true}, {'D', Off, false}});
}

TEST(WakeRuleTest, ANetworkChangeChecksOnlyAfterACheckFoundNoConnection) {
  // Awake and online: changes of the network do nothing.
  Expect({{'N', On, false}, {'D', On, false}});
  Expect({{'C'}, {'N', On, false}});
  // After "no connection": one check for a burst of changes.
  Expect({{'X'}, {'N', On, true}, {'N', On, false}, {'N', On, false}, {'D', On, true}});
  // That check reached the server: the next change does nothing; it found
  // no connection again: the next change checks again.
  Expect({{'X'}, {'N', On, true}, {'D', On, true}, {'C'}, {'N', On, false}});
  Expect({{'X'}, {'N', On, true}, {'D', On, true}, {'X'}, {'N', On, true}, {'D', On, true}});
  // A check by the schedule or the command that reached the server before
  // the change counts the same.
  Expect({{'X'}, {'C'}, {'N', On, false}});
}

}  // namespace
