/*
 * Stores a sound level run as a module file, reads it back, and formats its figures as text and
 * its seconds as CSV. SaveLeqFile and LoadLeqFile must agree on one order: the two weightings as
 * bytes, the sensitivity, the nine results, the history count and the history. The per-second log
 * is not stored, and numbers kept as doubles are narrowed to floats.
 */
#include "measurements/leq/leq_file.h"

#include <cmath>
#include <cstdio>

#include "modules/files/file_kit.h"

namespace {
constexpr char kLeqMagic[8] = {'V', 'A', 'R', 'O', 'L', 'E', 'Q', 0x1A};
constexpr uint16_t kLeqVersion = 1;
// Loading checks the count against this before sizing the history, which bounds it to 1.44 million
// bytes.
constexpr int32_t kMostSteps = 360000;  // an hour of 10 ms steps

const char* const kWeightingNames[] = {"A", "C", "Z"};
const char* const kTimeNames[] = {"Fast", "Slow", "Impulse"};

// The order of this list is the order in the file, so moving or adding an entry changes the
// format. i must be below kResultFields, which is kept in step by hand.
double* ResultFields(SoundLevelResult& r, int i) {
  double* fields[] = {&r.elapsedSec, &r.leq, &r.lmax, &r.lmin, &r.lpeak,
                      &r.l10,        &r.l50, &r.l90,  &r.level};
  return fields[i];
}
constexpr int kResultFields = 9;

}  // namespace

bool SaveLeqFile(const char* dosName, const LeqRecord& record) {
  ByteWriter out = StartModuleFile(kLeqMagic, kLeqVersion);
  out.U8(uint8_t(record.settings.meter.frequency));
  out.U8(uint8_t(record.settings.meter.time));
  out.F32(float(record.settings.mvPerPa));
  // Copied because ResultFields takes a non-const reference.
  SoundLevelResult r = record.result;
  for (int i = 0; i < kResultFields; ++i) out.F32(float(*ResultFields(r, i)));
  out.I32(int32_t(record.history.size()));
  for (float v : record.history) out.F32(v);
  return WriteModuleFile(dosName, out);
}

bool LoadLeqFile(const char* dosName, LeqRecord& record, std::string& why) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  if (!OpenModuleFile(dosName, kLeqMagic, kLeqVersion, "a sound level file", bytes, at, why))
    return false;
  ByteReader in(bytes, at);
  LeqRecord rec;
  uint8_t weighting = 0, time = 0;
  float mvPerPa = 0;
  // The && stops at the first failed read, and ok then skips the results and the count.
  bool ok = in.U8(weighting) && in.U8(time) && in.F32(mvPerPa);
  for (int i = 0; ok && i < kResultFields; ++i) {
    float v = 0;
    ok = in.F32(v);
    *ResultFields(rec.result, i) = v;
  }
  int32_t count = 0;
  ok = ok && in.I32(count);
  // Written as !(x >= 0) so that NaN is refused along with negatives. The limits of 2 keep the
  // casts below within the enums.
  if (!ok || weighting > 2 || time > 2 || !(mvPerPa >= 0) || count < 0 || count > kMostSteps) {
    why = "is damaged";
    return false;
  }
  rec.history.resize(size_t(count));
  for (float& v : rec.history)
    if (!in.F32(v)) {
      why = "is short";
      return false;
    }
  rec.settings.meter.frequency = FrequencyWeighting(weighting);
  rec.settings.meter.time = TimeWeighting(time);
  rec.settings.mvPerPa = mvPerPa;
  // Replaced only once the whole file has been read, so a failure leaves the caller's record
  // untouched.
  record = std::move(rec);
  return true;
}

std::string LeqText(const LeqRecord& record) {
  const SoundLevelResult& r = record.result;
  // The remainder keeps the index inside the three names.
  const char* w = kWeightingNames[int(record.settings.meter.frequency) % 3];
  char text[512];
  std::snprintf(text, sizeof text,
                "weighting %s %s, %s\r\nelapsed %.1f s\r\nL%seq %.2f\r\nL%smax %.2f\r\n"
                "L%smin %.2f\r\nL%speak %.2f\r\nL10 %.2f\r\nL50 %.2f\r\nL90 %.2f\r\n",
                w, kTimeNames[int(record.settings.meter.time) % 3],
                record.settings.mvPerPa > 0 ? "dB SPL" : "dBV", r.elapsedSec, w, r.leq, w, r.lmax,
                w, r.lmin, w, r.lpeak, r.l10, r.l50, r.l90);
  return text;
}

std::string LeqLogCsv(const SoundLevelResult& result) {
  std::string csv = "seconds,leq,level,lmax\r\n";
  char row[96];
  for (const SoundLevelSecond& s : result.seconds) {
    std::snprintf(row, sizeof row, "%.0f,%.2f,%.2f,%.2f\r\n", s.endSec, s.leq, s.level, s.lmax);
    csv += row;
  }
  return csv;
}
