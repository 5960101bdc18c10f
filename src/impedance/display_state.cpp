/*
 * Writes the graph's polyline slots to a fixed-name file and reads them back. Both directions go
 * field by field through PutSlot and GetSlot, which must keep the same order. Reading fills a
 * holding array first and copies to CurveSlots and LimitSlots only after the last slot has passed.
 */
#include "impedance/display_state.h"

#include <cstring>
#include <string>
#include <vector>

#include "impedance/impedance_graph.h"

namespace {

// Each slot takes 536 * 4 + 2 + 1 = 2147 bytes, and twelve of them make 25764; padding in the
// struct would break this sum.
static_assert(kDisplayStateSize == (kCurveSlotCount + kLimitSlotCount) * sizeof(PolylineSlot));

// The slot is packed and its points may sit at odd addresses: read and write them by index,
// never through a reference to a point.
void PutSlot(ByteWriter& w, const PolylineSlot& slot) {
  for (int i = 0; i < kSlotPointCount; ++i) {
    w.Put<int16_t>(slot.points[i][0]);
    w.Put<int16_t>(slot.points[i][1]);
  }
  w.Put<int16_t>(slot.lastIndex);
  w.U8(slot.spare);
}

PolylineSlot GetSlot(ByteReader& r) {
  PolylineSlot slot;
  for (int i = 0; i < kSlotPointCount; ++i) {
    slot.points[i][0] = r.Take<int16_t>();
    slot.points[i][1] = r.Take<int16_t>();
  }
  slot.lastIndex = r.Take<int16_t>();
  slot.spare = r.Take<uint8_t>();
  return slot;
}

}  // namespace

bool WriteDisplayState() {
  ByteWriter w(kDisplayStateSize);
  for (const PolylineSlot& slot : CurveSlots) PutSlot(w, slot);
  for (const PolylineSlot& slot : LimitSlots) PutSlot(w, slot);
  return WriteFileBytes(kDisplayStateName, w.Bytes());
}

FileCheck ReadDisplayState() {
  std::vector<uint8_t> bytes;
  FileCheck check = ReadFileBytes(kDisplayStateName, bytes);
  if (!check) return check;
  if (bytes.size() != kDisplayStateSize)
    return FileCheck::Refused("display state of " + std::to_string(bytes.size()) +
                              " bytes; the layout has " + std::to_string(kDisplayStateSize));
  // Static to keep some 25 KB off the stack.
  static PolylineSlot slots[kCurveSlotCount + kLimitSlotCount];
  ByteReader r(bytes);
  for (PolylineSlot& slot : slots) {
    slot = GetSlot(r);
    // A last index is used to reach into the points, so it must stay below kCurvePoints; -1 is the
    // lowest value accepted.
    if (slot.lastIndex < -1 || slot.lastIndex >= kCurvePoints)
      return FileCheck::Refused("a slot of the display state has a last index of " +
                                std::to_string(slot.lastIndex));
  }
  std::memcpy(CurveSlots, slots, sizeof CurveSlots);
  // The limit slots follow the curve slots in the file, hence the offset.
  std::memcpy(LimitSlots, slots + kCurveSlotCount, sizeof LimitSlots);
  return FileCheck::Taken();
}
