#pragma once
// A fresh screen and impedance state for the graph tests, and the picture checks they share.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "toolkit/mouse_keyboard.h"

namespace graph_test {

using Picture = std::vector<uint8_t>;

inline Picture Snapshot() {
  const uint8_t* fb = gfx::Framebuffer();
  return Picture(fb, fb + gfx::kScreenWidth * gfx::kScreenHeight);
}

inline int Pixel(int x, int y) {
  return gfx::Framebuffer()[y * gfx::kScreenWidth + x];
}

inline int At(const Picture& p, int x, int y) {
  return p[y * gfx::kScreenWidth + x];
}

// A loudspeaker's impedance: voice coil Re + j w Le in series with the parallel resonance of the
// motor (peak Re + Res at fs, quality Qms).
inline std::complex<double> SpeakerImpedance(double f, double re = 6.0, double le = 0.0005,
                                             double fs = 40.0, double res = 40.0,
                                             double qms = 4.0) {
  const double w = 2.0 * 3.14159265358979 * f, ws = 2.0 * 3.14159265358979 * fs;
  const std::complex<double> j(0.0, 1.0);
  const std::complex<double> motor = res / (1.0 + j * qms * (w / ws - ws / w));
  return re + j * w * le + motor;
}

// A sweep's frequencies (10 Hz multiplied up in 32-bit reals) with a device's impedance.
inline int FillSweep(CurvePoint* curve, float ratio,
                     const std::function<std::complex<double>(double)>& z) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  int i = 0;
  for (float f = 10.0f; f <= 20000.0f && i < kCurvePoints - 1; f = f * ratio, ++i) {
    const std::complex<double> v = z(f);
    curve[i] = {static_cast<float>(v.real()), static_cast<float>(v.imag()), f};
  }
  return i;
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    gfx::InitGraph();
    toolkit::HideDepth = 0;
    toolkit::MousePresent = false;
    ResetImpedanceState();
    ApplyImpedanceSettings();
    std::memset(CurveSlots, 0, sizeof CurveSlots);
    std::memset(LimitSlots, 0, sizeof LimitSlots);
    CurrentSlot = 0;
    OverlayCount = 0;
    OverlayButtonWindow = nullptr;
    OverlayButton = nullptr;
    QcMode = QcShowFsQts = QcAbsoluteLimits = false;
    QcReferenceFile.clear();
    QcTolerances = nullptr;
    QcLastRow = -1;
  }
  void TearDown() override { EXPECT_EQ(toolkit::HideDepth, 0); }
};

// The pixels a piece of text sets, drawn alone on a black screen in the viewport (left, top)
// with the given style: an independent picture of what the label must look like.
struct TextPicture {
  std::vector<std::pair<int, int>> pixels;  // screen coordinates
  int x1 = gfx::kScreenWidth, y1 = gfx::kScreenHeight, x2 = -1, y2 = -1;
};

inline TextPicture DrawAlone(int left, int top, int font, int size, int horiz, int vert, int x,
                             int y, const std::string& text) {
  const Picture saved = Snapshot();
  const gfx::ViewPort view = gfx::GetViewSettings();
  const gfx::TextSettings style = gfx::GetTextSettings();
  const int colour = gfx::GetColor();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetFillStyle(gfx::SolidFill, 0);
  gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
  gfx::SetViewPort(left, top, gfx::kMaxX, gfx::kMaxY, false);
  gfx::SetTextStyle(font, gfx::HorizDir, size);
  gfx::SetTextJustify(horiz, vert);
  gfx::SetColor(15);
  gfx::OutTextXY(x, y, text.c_str());
  TextPicture t;
  for (int py = 0; py < gfx::kScreenHeight; ++py)
    for (int px = 0; px < gfx::kScreenWidth; ++px)
      if (Pixel(px, py) != 0) {
        t.pixels.push_back({px, py});
        t.x1 = std::min(t.x1, px), t.x2 = std::max(t.x2, px);
        t.y1 = std::min(t.y1, py), t.y2 = std::max(t.y2, py);
      }
  // Put the picture and the drawing state back as they were.
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  for (int py = 0; py < gfx::kScreenHeight; ++py)
    for (int px = 0; px < gfx::kScreenWidth; ++px) gfx::PutPixel(px, py, At(saved, px, py));
  gfx::SetViewPort(view.left, view.top, view.right, view.bottom, view.clip);
  gfx::SetTextStyle(style.font, style.direction, style.charSize);
  gfx::SetTextJustify(style.horiz, style.vert);
  gfx::SetColor(colour);
  return t;
}

// Inside the text's bounding box the picture shows exactly the text's pixels in `colour` (and
// `background` elsewhere); `skipColumn` is a screen column that a line crosses.
inline ::testing::AssertionResult ShowsText(const Picture& picture, const TextPicture& text,
                                            int colour, int background, int skipColumn = -1) {
  if (text.pixels.empty()) return ::testing::AssertionFailure() << "the text draws nothing";
  std::vector<bool> inText(gfx::kScreenWidth * gfx::kScreenHeight, false);
  for (auto [x, y] : text.pixels) inText[y * gfx::kScreenWidth + x] = true;
  for (int y = text.y1; y <= text.y2; ++y) {
    for (int x = text.x1; x <= text.x2; ++x) {
      if (x == skipColumn) continue;
      const int want = inText[y * gfx::kScreenWidth + x] ? colour : background;
      if (At(picture, x, y) != want)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << At(picture, x, y) << ", not " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace graph_test
