/*
 * Writes a polar set to bytes and reads it back, and prints sets, single angles and spatial
 * averages as text. EncodePolarSet and DecodePolarSet go through the same fields in the same
 * order, so a change to one needs the same change in the other. The FRD texts collect header lines
 * and points and leave the layout to FrdText, while PolarSetText builds its table itself. Both
 * kinds take their wording from MethodLine, UnitLine and Degrees.
 */
#include "measurements/polar/polar_file.h"

#include <cmath>
#include <cstdio>

#include "modules/response/frd_text.h"
#include "modules/response/response_math.h"

std::vector<uint8_t> EncodePolarSet(const PolarFileData& data) {
  const PolarSet& s = data.set;
  ByteWriter out;
  out.U8(static_cast<uint8_t>(s.plane));
  out.U8(static_cast<uint8_t>(s.method));
  out.U8(s.spl ? 1 : 0);
  out.U8(0);
  out.F32(s.sensitivityDb);
  out.F32(s.levelDb);
  out.F32(s.gateStartMs);
  out.F32(s.gateEndMs);
  out.Text(data.comment, kPolarCommentSize);
  // The set has to stay within kPolarMaxAngles and kPolarMaxPoints, the limits that decoding holds
  // it to.
  out.U16(static_cast<uint16_t>(s.curves.size()));
  for (const PolarCurve& c : s.curves) {
    out.F32(c.degrees);
    out.U16(static_cast<uint16_t>(c.hz.size()));
    // The length of hz rules the loop, so response must hold at least as many values.
    for (size_t i = 0; i < c.hz.size(); ++i) {
      out.F32(c.hz[i]);
      out.F32(c.response[i].re);
      out.F32(c.response[i].im);
    }
  }
  return FramePayload(kPolarFrame, out.Take());
}

namespace {

bool GetCurve(ByteReader& in, PolarCurve& c) {
  uint16_t points = 0;
  // The count is checked before the resizes, so a damaged one cannot ask for more than
  // kPolarMaxPoints values.
  if (!in.F32(c.degrees) || !in.U16(points) || points > kPolarMaxPoints) return false;
  c.hz.resize(points);
  c.response.resize(points);
  for (size_t i = 0; i < points; ++i)
    if (!in.F32(c.hz[i]) || !in.F32(c.response[i].re) || !in.F32(c.response[i].im)) return false;
  return true;
}

}  // namespace

FileCheck DecodePolarSet(const std::vector<uint8_t>& bytes, PolarFileData& data) {
  std::vector<uint8_t> payload;
  FileCheck check = UnframePayload(kPolarFrame, bytes, payload);
  if (!check) return check;
  ByteReader in(payload);
  // Everything is read into a local copy, and data is replaced only at the very end, so a refused
  // file leaves the caller's set as it was.
  PolarFileData d;
  uint8_t plane = 0, method = 0, spl = 0, zero = 0;
  uint16_t count = 0;
  // The single results are passed over here, because in.ok() is asked once after the last of these
  // fields.
  in.U8(plane), in.U8(method), in.U8(spl), in.U8(zero);
  in.F32(d.set.sensitivityDb), in.F32(d.set.levelDb);
  in.F32(d.set.gateStartMs), in.F32(d.set.gateEndMs);
  d.comment = in.Text(kPolarCommentSize);
  in.U16(count);
  // The range tests come before the casts below, so plane and method can only become one of their
  // two named values.
  if (!in.ok() || plane > 1 || method > 1 || spl > 1 || count > kPolarMaxAngles)
    return FileCheck::Refused("its settings are not a polar set's");
  d.set.plane = static_cast<PolarPlane>(plane);
  d.set.method = static_cast<PolarMethod>(method);
  d.set.spl = spl != 0;
  d.set.curves.resize(count);
  for (PolarCurve& c : d.set.curves)
    if (!GetCurve(in, c)) return FileCheck::Refused("an angle's curve is cut short");
  // Bytes left after the last curve mean that the counts and the contents disagree, so the file is
  // refused.
  if (in.Left() != 0) return FileCheck::Refused("it holds more than its angles");
  data = std::move(d);
  return FileCheck::Taken();
}

namespace {

// Within 0.05 of a whole degree the tenths are dropped: 29.97 gives "30" and 22.5 gives "22.5".
// Angles less than a tenth apart can share a text, and then PolarFrdName gives them the same name.
std::string Degrees(float degrees) {
  char text[16];
  const float whole = std::round(degrees);
  if (std::fabs(degrees - whole) < 0.05f)
    std::snprintf(text, sizeof text, "%d", int(whole));
  else
    std::snprintf(text, sizeof text, "%.1f", degrees);
  return text;
}

// Both forms start with "* Hz dB" and end in " degrees". PolarSetText cuts the line at these two
// places, so keep them when rewording.
std::string UnitLine(const PolarSet& s) {
  char line[96];
  if (s.spl)
    std::snprintf(line, sizeof line,
                  "* Hz dB(SPL re 20 uPa per volt of generator, %.2f dB SPL/V) degrees",
                  s.sensitivityDb);
  else
    std::snprintf(line, sizeof line, "* Hz dB(re 1 V/V) degrees");
  return line;
}

std::string MethodLine(const PolarSet& s) {
  char line[96];
  if (s.method == PolarMethod::Mls)
    std::snprintf(line, sizeof line, "* MLS at %.1f dB, gate %.2f to %.2f ms", s.levelDb,
                  s.gateStartMs, s.gateEndMs);
  else
    std::snprintf(line, sizeof line, "* Stepped sine at %.1f dB", s.levelDb);
  return line;
}

const char* PlaneWord(PolarPlane plane) {
  return plane == PolarPlane::Vertical ? "ver" : "hor";
}

}  // namespace

std::string PolarFrdName(const std::string& name, PolarPlane plane, float degrees) {
  return name + " " + PlaneWord(plane) + " " + Degrees(degrees) + ".frd";
}

std::string PolarFrdText(const PolarSet& set, const PolarCurve& curve, const std::string& name,
                         const std::string& comment) {
  std::vector<std::string> header = {
      "* VARO polar response",
      "* Name: " + name,
      "* Comment: " + comment,
      std::string("* Plane ") + (set.plane == PolarPlane::Vertical ? "vertical" : "horizontal") +
          ", angle " + Degrees(curve.degrees) + " degrees",
      MethodLine(set),
      UnitLine(set)};
  std::vector<FrdPoint> points;
  for (size_t i = 0; i < curve.hz.size(); ++i)
    points.push_back(
        {curve.hz[i], PolarLevelDb(set, curve.response[i]), ResponseDegrees(curve.response[i])});
  return FrdText(header, points, {3, 3, 2});
}

std::string PolarSetText(const PolarSet& set, const std::string& name, const std::string& comment) {
  std::string unit = UnitLine(set);
  // Rewrites the unit line for the table: "* Hz dB(re 1 V/V) degrees" becomes "* Levels in dB(re 1
  // V/V), phases in degrees".
  unit.replace(0, std::string("* Hz dB").size(), "* Levels in dB");
  unit.replace(unit.rfind(" degrees"), std::string::npos, ", phases in degrees");
  std::vector<std::string> header = {"* VARO polar set", "* Name: " + name, "* Comment: " + comment,
                                     MethodLine(set), unit};
  std::string text;
  for (const std::string& line : header) text += line + "\r\n";
  // A set without curves gives the header alone; front() below needs at least one.
  if (set.curves.empty()) return text;
  const PolarCurve* grid = PolarCurveAt(set, 0.0);
  if (!grid) grid = &set.curves.front();
  std::string columns = "* Hz";
  for (const PolarCurve& c : set.curves) {
    // The angle is joined to its unit without a space, as in "hor30dB hor30deg", so that spaces
    // separate columns only.
    const std::string angle = PlaneWord(set.plane) + Degrees(c.degrees);
    columns.append(" ").append(angle).append("dB ").append(angle).append("deg");
  }
  text += columns + "\r\n";
  char cell[32];
  for (size_t i = 0; i < grid->hz.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%.3f", grid->hz[i]);
    std::string row = cell;
    for (const PolarCurve& c : set.curves) {
      // The same grid in a set of one method; another one is read at the grid's frequency.
      const bool same = c.hz.size() == grid->hz.size() && c.hz[i] == grid->hz[i];
      // These values stay when the curve does not reach the row's frequency, since CurveLevelAt
      // writes db only on success. A curve on another grid has its level interpolated but its
      // phase printed as 0.
      double db = -160.0;
      double degrees = 0.0;
      if (same) {
        db = PolarLevelDb(set, c.response[i]);
        degrees = ResponseDegrees(c.response[i]);
      } else {
        CurveLevelAt(set, c, grid->hz[i], db);
      }
      std::snprintf(cell, sizeof cell, " %.3f %.2f", db, degrees);
      row += cell;
    }
    text += row + "\r\n";
  }
  return text;
}

std::string SpatialFrdName(const std::string& name, int index) {
  // The index must be 0 to 5, as the name is looked up without the clamp that SpatialCurve
  // applies.
  return name + " " + kSpatialCurveNames[index] + ".frd";
}

std::string SpatialFrdText(const SpatialAverages& a, int index, const std::string& name) {
  const std::vector<std::string> header = {
      "* VARO spatial average", "* Name: " + name, std::string("* ") + kSpatialCurveNames[index],
      index >= 4 ? "* Hz dB(listening window less the average) degrees" : "* Hz dB degrees"};
  const std::vector<double> curve = SpatialCurve(a, index);
  std::vector<FrdPoint> points;
  // ComputeSpatialAverages adds to hz and to each curve together, so one index fits both.
  for (size_t i = 0; i < a.hz.size(); ++i)
    points.push_back({float(a.hz[i]), float(curve[i]), 0.0f});
  return FrdText(header, points, {3, 3, 2});
}
