#pragma once
// Keys for a window that waits: the toolkit's idle hook hands over the next one whenever the
// keyboard is empty, so a test lists beforehand what the operator would type. A window still
// waiting after the last key is a failure, answered with Esc and Enter in turn until it gives up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/key_words.h"
#include "toolkit/toolkit.h"

namespace test_support {

inline std::deque<uint16_t>& TypedKeys() {
  static std::deque<uint16_t> keys;
  return keys;
}

// The idle hook (toolkit::SetIdleHook(TypeNextKey)).
inline void TypeNextKey() {
  if (toolkit::KeyWaiting()) return;
  std::deque<uint16_t>& keys = TypedKeys();
  if (keys.empty()) {
    static int unanswered = 0;
    ADD_FAILURE() << "a window still waits after the last key";
    if (++unanswered > 20) std::abort();
    toolkit::PushKey(unanswered % 2 ? platform::kKeyEsc : platform::kKeyEnter);
    return;
  }
  toolkit::PushKey(keys.front());
  keys.pop_front();
}

inline void Type(const std::string& text) {
  for (char c : text) TypedKeys().push_back(static_cast<uint8_t>(c));
}
inline void Press(uint16_t key) {
  TypedKeys().push_back(key);
}

}  // namespace test_support
