#include "machine/operator_action.h"

#include <utility>

namespace machine {

namespace {
std::function<void(OperatorActionKind, double)>& Handler() {
  static std::function<void(OperatorActionKind, double)> handler;
  return handler;
}
}  // namespace

void OperatorAction(OperatorActionKind kind, double value) {
  // With real hardware the operator has already done it; nothing to do.
  if (Handler()) Handler()(kind, value);
}

void SetOperatorActionHandler(std::function<void(OperatorActionKind, double)> handler) {
  Handler() = std::move(handler);
}

}  // namespace machine
