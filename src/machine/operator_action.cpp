/*
 * Hands each bench action synchronously to the one installed handler, which replies through shared
 * state because its own signature returns nothing.
 */
#include "machine/operator_action.h"

#include <utility>

namespace machine {

namespace {
std::function<void(OperatorActionKind, double)>& Handler() {
  static std::function<void(OperatorActionKind, double)> handler;
  return handler;
}
OperatorAnswer Answer = OperatorAnswer::Done;
BenchDescription Described;
}  // namespace

OperatorAnswer OperatorAction(OperatorActionKind kind, double value) {
  // Without this reset, a NoUnitLeft from an earlier action would be returned again when the
  // handler says nothing.
  Answer = OperatorAnswer::Done;
  // With real hardware the operator has already done it; nothing to do.
  if (Handler()) Handler()(kind, value);
  return Answer;
}

void AnswerOperatorAction(OperatorAnswer answer) {
  Answer = answer;
}

// Replaces the previous handler; nullptr removes it, and actions then just return Done.
void SetOperatorActionHandler(std::function<void(OperatorActionKind, double)> handler) {
  Handler() = std::move(handler);
}

bool OperatorActionHandled() {
  return bool(Handler());
}

void DescribeBench(BenchDescription description) {
  Described = std::move(description);
}

const BenchDescription& DescribedBench() {
  return Described;
}

}  // namespace machine
