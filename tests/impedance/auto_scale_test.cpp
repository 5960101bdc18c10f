#include "impedance/auto_scale.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"

namespace {

class AutoScale : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImpedanceState();
    CurrentSlot = 0;
    OverlayCount = 0;
  }

  // The current curve with these magnitudes at 100, 200, 300 ... Hz, then the end mark.
  static void SetMagnitudes(std::initializer_list<float> magnitudes) {
    int i = 0;
    for (float m : magnitudes) {
      // Half of the points carry their magnitude as a pure reactance: autoscale must use |Z|.
      CurvePtr[i] =
          i % 2 ? CurvePoint{0.0f, -m, 100.0f * (i + 1)} : CurvePoint{m, 0.0f, 100.0f * (i + 1)};
      ++i;
    }
    CurvePtr[i].Frequency = 0.0f;
  }
};

TEST_F(AutoScale, FitsTheAxisToTheCurve) {
  const struct {
    std::initializer_list<float> magnitudes;
    bool log;
    float min, max;
  } cases[] = {
      {{3.2f, 12.0f, 41.7f, 8.0f}, false, 3.0f, 42.0f},
      {{3.2f, 12.0f, 41.7f, 8.0f}, true, 3.0f, 300.0f},
      {{6.0f, 40.0f, 20.0f}, false, 5.0f, 41.0f},  // whole numbers step past themselves
      {{6.0f, 40.0f, 20.0f}, true, 5.0f, 50.0f},
      {{1.0f, 7.5f}, false, 0.0f, 8.0f},
      {{1.0f, 7.5f}, true, 0.01f, 10.0f},  // 0.01 x 10^3 is the first decade above 7.5
      {{0.4f, 0.9f}, true, 0.01f, 1.0f},
      {{2.0f, 60000.0f}, false, 1.0f, 50001.0f},  // the count down starts at 50000
  };
  for (const auto& c : cases) {
    SetMagnitudes(c.magnitudes);
    ImpSettings.LogAmplitude = c.log;
    AutoScaleAmplitude();
    EXPECT_FLOAT_EQ(ImpSettings.AmplitudeMin, c.min) << *c.magnitudes.begin() << " log " << c.log;
    EXPECT_FLOAT_EQ(ImpSettings.AmplitudeMax, c.max) << *c.magnitudes.begin() << " log " << c.log;
  }
}

TEST_F(AutoScale, ReadsOnlyUpToTheEndMark) {
  SetMagnitudes({10.0f, 20.0f});
  CurvePtr[3] = {900.0f, 0.0f, 400.0f};  // behind the end mark
  AutoScaleAmplitude();
  EXPECT_EQ(ImpSettings.AmplitudeMax, 21.0f);
  EXPECT_EQ(ImpSettings.AmplitudeMin, 9.0f);
}

// The overlays were drawn for the old axis: a changed axis drops them, an unchanged one keeps
// them, and the settings before the change are kept as the saved copy.
TEST_F(AutoScale, ResetsOverlaysOnlyWhenTheAxisChanges) {
  SetMagnitudes({3.2f, 41.7f});
  OverlayOn = true;
  CurrentSlot = 4;
  OverlayCount = 4;
  AutoScaleAmplitude();
  EXPECT_EQ(SavedImpSettings.AmplitudeMax, 100.0f);
  EXPECT_FALSE(OverlayOn);
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_EQ(OverlayCount, 0);

  OverlayOn = true;
  CurrentSlot = 4;
  OverlayCount = 4;
  AutoScaleAmplitude();
  EXPECT_EQ(SavedImpSettings.AmplitudeMax, 42.0f);
  EXPECT_TRUE(OverlayOn);
  EXPECT_EQ(CurrentSlot, 4);
  EXPECT_EQ(OverlayCount, 4);
}

}  // namespace
