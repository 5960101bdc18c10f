// The operator's actions go to the handler that is installed, or nowhere.
#include "machine/operator_action.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(OperatorActions, GoToTheInstalledBenchOrNowhere) {
  machine::OperatorAction(machine::OperatorActionKind::AttachMass,
                          10.0);  // nobody installed: nothing happens
  // Without a bench the operator does it by hand: the polar window asks for each turn.
  EXPECT_FALSE(machine::OperatorActionHandled());
  std::vector<std::pair<machine::OperatorActionKind, double>> seen;
  machine::SetOperatorActionHandler([&](machine::OperatorActionKind kind, double value) {
    seen.push_back({kind, value});
  });
  EXPECT_TRUE(machine::OperatorActionHandled());
  machine::OperatorAction(machine::OperatorActionKind::MountInBox, 25.5);
  machine::OperatorAction(machine::OperatorActionKind::TurnVertical, -15.0);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, machine::OperatorActionKind::MountInBox);
  EXPECT_EQ(seen[0].second, 25.5);
  EXPECT_EQ(seen[1].first, machine::OperatorActionKind::TurnVertical);
  EXPECT_EQ(seen[1].second, -15.0);
  EXPECT_EQ(seen[2].first, machine::OperatorActionKind::RestoreDevice);
  machine::SetOperatorActionHandler(nullptr);
  EXPECT_FALSE(machine::OperatorActionHandled());
}

// The handler's answer comes back from the action it was given, and only from that one.
TEST(OperatorActions, AnswerWhatTheHandlerSaidOrDone) {
  using machine::OperatorAnswer;
  using K = machine::OperatorActionKind;
  EXPECT_EQ(machine::OperatorAction(K::NextUnit), OperatorAnswer::Done) << "no handler";
  int left = 2;
  machine::SetOperatorActionHandler([&](K kind, double) {
    if (kind == K::NextUnit && left-- <= 0)
      machine::AnswerOperatorAction(OperatorAnswer::NoUnitLeft);
  });
  const struct {
    K kind;
    OperatorAnswer answer;
  } cases[] = {{K::NextUnit, OperatorAnswer::Done},
               {K::NextUnit, OperatorAnswer::Done},
               {K::NextUnit, OperatorAnswer::NoUnitLeft},
               {K::RestoreDevice, OperatorAnswer::Done},
               {K::NextUnit, OperatorAnswer::NoUnitLeft}};
  for (const auto& c : cases) EXPECT_EQ(machine::OperatorAction(c.kind), c.answer);
  machine::SetOperatorActionHandler(nullptr);
}

}  // namespace
