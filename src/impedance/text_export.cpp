/*
 * Builds the tab-separated text of an impedance curve, alone or together with the loudspeaker's
 * parameters, and writes it to a file in the job's folder. Both texts are assembled whole in
 * memory and share AppendCurveRows for the curve; the two Write functions pair a text with its
 * path and return whether the write succeeded.
 */
#include "impedance/text_export.h"

#include <algorithm>

#include "dsp/complex.h"
#include "impedance/fixed_text.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "toolkit/mouse_keyboard.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// unsettled: the settling check's marks of the curve's points, or nullptr for none.
void AppendCurveRows(std::string& text, const CurvePoint* curve, const bool* unsettled) {
  // Point 0 is written even when its frequency is 0; after it a zero frequency ends the curve. The
  // index is tested first, so a full curve is not read past its end.
  int i = 0;
  do {
    const CurvePoint& p = curve[i];
    const ComplexValue z = {p.Re, p.Im};
    text += FixedText(p.Frequency, 8, 2) + "\t" + FixedText(ComplexAbs(z), 8, 2) + "\t" +
            FixedText(ComplexPhase(z), 8, 2);
    if (unsettled && unsettled[i]) text += "\tUNSETTLED";
    text += kLineEnd;
    ++i;
  } while (i < kCurvePoints && curve[i].Frequency != 0.0f);
}

// The marks belong to the current curve only.
const bool* MarksOf(const CurvePoint* curve) {
  // Compares addresses, not contents: a copy of the current curve gets no marks.
  return curve == CurvePtr ? CurveUnsettled : nullptr;
}

// A length-prefixed text of the speaker record as it is stored, its zero character included.
std::string StoredText(const uint8_t* field, size_t capacity) {
  // The length byte may claim more than the field holds. Callers pass the size less the length
  // byte, so a 21-byte name yields at most 20 characters.
  const size_t length = std::min<size_t>(field[0], capacity);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

bool WriteText(const std::string& path, const std::string& text) {
  toolkit::SetPointerShape(toolkit::HourglassPointer);
  const bool ok = dos::WriteFile(path.c_str(), text.data(), static_cast<uint32_t>(text.size()));
  toolkit::SetPointerShape(toolkit::ArrowPointer);
  return ok;
}

}  // namespace

std::string ImpedanceExportText(const CurvePoint* curve) {
  std::string text = std::string("    Freq\t     Ohm\t   Phase") + kLineEnd;
  AppendCurveRows(text, curve, MarksOf(curve));
  return text;
}

// A negative fitLeHenry leaves the LeFit line out; 0 still prints, as a coil without inductance is
// a valid result.
std::string ParameterExportText(const CurvePoint* curve, const SpeakerRecord& s,
                                double fitLeHenry) {
  struct Line {
    const char* label;
    long double value;
    const char* unit;  // null: the line ends after the value
  };
  // The file's lines follow this order. Inductances are held in henry and printed in mH, so an L1K
  // of 0.0005 becomes 0.50.
  const Line lines[] = {
      {"Re   \t", s.Re, "[\xEA ]"},
      {"Fs   \t", s.Fs, "[Hz]"},
      {"F1   \t", s.F1, "[Hz]"},
      {"F2   \t", s.F2, "[Hz]"},
      {"Zm   \t", s.Zm, "[\xEA]"},
      {"D    \t", s.Diameter, "[mm]"},
      {"Qms  \t", s.Qms, nullptr},
      {"Qes  \t", s.Qes, nullptr},
      {"Qts  \t", s.Qts, nullptr},
      {"Bl   \t", s.Bl, "[N/A]"},
      {"L1K  \t", s.L1K * 1000.0L, "[mH]"},
      {"L10K \t", s.L10K * 1000.0L, "[mH]"},
      {"Ms   \t", s.Mms, "[g]"},
      {"Vas  \t", s.Vas, "[l]"},
      {"dBSpl\t", s.dBSpl, "[dB]"},
      {"Cms  \t", s.Cms, "[mm/N]"},
      {"Ma   \t", s.AddedMass, "[g]"},
      {"FsMa \t", s.FsMa, "[Hz]"},
  };
  std::string text = "MANUFACTURER : " + StoredText(s.Manufacturer, sizeof s.Manufacturer - 1) +
                     "  MODEL : " + StoredText(s.Model, sizeof s.Model - 1) + kLineEnd;
  text += kLineEnd;
  text += std::string("IMPEDANCE") + kLineEnd;
  text += std::string("    Freq\t     Ohm\t   Phase ") + kLineEnd;
  // No marks here, even when this is the current curve, so these rows keep three columns.
  AppendCurveRows(text, curve, nullptr);
  text += kLineEnd;
  text += std::string("PARAMETERS") + kLineEnd;
  text += kLineEnd;
  for (const Line& line : lines) {
    text += line.label + FixedText(line.value, 3, 2);
    if (line.unit) text += std::string("\t") + line.unit;
    text += kLineEnd;
    // Finds its place by the exact label, tab included: changing that label in the table would
    // drop the LeFit line without an error.
    if (fitLeHenry >= 0 && std::string(line.label) == "L10K \t")
      text += "LeFit\t" + FixedText(fitLeHenry * 1000.0L, 3, 2) + "\t[mH]" + kLineEnd;
  }
  return text;
}

// Only joins the parts, as a relative path: job WOOFER and name FREE give data\WOOFER\FREE.txt.
// Neither part is checked or altered.
std::string ExportTextPath(const std::string& jobName, const char* name) {
  return "data\\" + jobName + "\\" + name + ".txt";
}

bool WriteImpedanceExport(const std::string& jobName, const char* name, const CurvePoint* curve) {
  return WriteText(ExportTextPath(jobName, name), ImpedanceExportText(curve));
}

// Passes no fitted inductance, so the argument's default decides about the LeFit line.
bool WriteParameterExport(const std::string& jobName, const char* name, const CurvePoint* curve,
                          const SpeakerRecord& speaker) {
  return WriteText(ExportTextPath(jobName, name), ParameterExportText(curve, speaker));
}
