// The help window: its pages, its scrolling and that it leaves the screen as it found it.
#include "modules/help/help_topic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace {

using Screen = std::vector<uint8_t>;

// Copies the framebuffer, one byte per pixel, so a kept picture does not change with later
// drawing.
Screen Now() {
  return Screen(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
}

// Each key is pressed on a pass of the window's wait, after the picture of that moment is kept.
std::deque<uint16_t> Keys;
std::vector<Screen> Pictures;
void PictureThenKey() {
  // A key not yet read means the window has not acted on it; going on would keep a second picture
  // for the same key.
  if (toolkit::KeyWaiting()) return;
  Pictures.push_back(Now());
  // With no keys left Esc is pressed, so a window that waits longer than expected closes instead
  // of hanging the test.
  toolkit::PushKey(Keys.empty() ? platform::kKeyEsc : Keys.front());
  if (!Keys.empty()) Keys.pop_front();
}

class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    gfx::InitGraph();
    // A filled screen, not a blank one, so that a window which merely clears its area on closing
    // differs from the picture kept in before.
    gfx::SetFillStyle(gfx::SolidFill, 3);
    gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
    before = Now();
    // Pictures is shared by the tests, so what an earlier one kept must go before indices are
    // counted from 0.
    Pictures.clear();
    toolkit::SetIdleHook(PictureThenKey);
  }
  // The hook outlives the fixture; left in place it would press keys in later tests' waits.
  void TearDown() override { toolkit::SetIdleHook(nullptr); }
  Screen before;
};

constexpr uint16_t kUp = platform::ScanKey(platform::kScanUp);
constexpr uint16_t kDown = platform::ScanKey(platform::kScanDown);
constexpr uint16_t kHome = platform::ScanKey(platform::kScanHome);
constexpr uint16_t kEnd = platform::ScanKey(platform::kScanEnd);
constexpr uint16_t kPgDn = platform::ScanKey(0x51);
constexpr uint16_t kPgUp = platform::ScanKey(0x49);

TEST(HelpTexts, EveryTopicTheScreensAskForHasAPageOfPrintableLines) {
  for (const char* topic :
       {"MENU", "DiskSetup", "IMPSET", "IMPMODE", "IMP", "PRM", "MLS", "WTF", "FRS", "FRSET", "FFT",
        "SCOPE", "QC", "RTA", "LEQ", "POLAR", "DST", "DSTSET"}) {
    const HelpText* text = FindHelpText(topic);
    ASSERT_NE(text, nullptr) << topic;
    EXPECT_GT(text->lineCount, 20) << topic;
    EXPECT_EQ(std::strncmp(text->title, "HELP - ", 7), 0) << topic;
    for (int i = 0; i < text->lineCount; ++i) {
      const std::string line = text->lines[i];
      EXPECT_LE(line.size(), static_cast<size_t>(kHelpLineWidth)) << topic << " line " << i + 1;
      // Read as unsigned, so codes from 0x80 up pass and only control characters fail.
      for (unsigned char c : line) EXPECT_GE(c, 0x20) << topic << " line " << i + 1;
    }
  }
  // One more than the 18 topics looked up above; adding or removing a page changes this number.
  EXPECT_EQ(HelpTextCount(), 19);
  // Compares pointers: both spellings must find the same record.
  EXPECT_EQ(FindHelpText("impset"), FindHelpText("IMPSET")) << "topics ignore case";
  EXPECT_EQ(FindHelpText("NOSUCH"), nullptr);
  EXPECT_EQ(FindHelpText(nullptr), nullptr);
}

TEST_F(HelpWindow, ScrollsLineAndPageWiseAndStopsAtBothEnds) {
  // Pictures: 0 first page, 1 after Down, 2 after Up, 3 after End, 4 after Down at the end,
  // 5 after Home, 6 after PgDn, 7 after PgUp, 8 after Up at the top; then Esc.
  Keys = {kDown, kUp, kEnd, kDown, kHome, kPgDn, kPgUp, kUp, platform::kKeyEsc};
  HelpTopic("IMP");
  // One picture before each of the nine keys, Esc included; the indices below rely on that count.
  ASSERT_EQ(Pictures.size(), 9u);
  EXPECT_TRUE(Pictures[0] != before) << "no window was shown";
  EXPECT_TRUE(Pictures[1] != Pictures[0]) << "Down did not scroll";
  EXPECT_TRUE(Pictures[2] == Pictures[0]) << "Up did not come back";
  EXPECT_TRUE(Pictures[3] != Pictures[0]);
  EXPECT_TRUE(Pictures[4] == Pictures[3]) << "Down went past the last line";
  EXPECT_TRUE(Pictures[5] == Pictures[0]);
  EXPECT_TRUE(Pictures[6] != Pictures[0]);
  EXPECT_TRUE(Pictures[7] == Pictures[0]);
  EXPECT_TRUE(Pictures[8] == Pictures[0]) << "Up went past the first line";
  EXPECT_TRUE(Now() == before) << "the screen was not left as it was found";
}

TEST_F(HelpWindow, EachTopicShowsItsOwnPage) {
  std::vector<Screen> pages;
  for (const char* topic : {"MENU", "DiskSetup", "IMPSET", "IMPMODE", "IMP", "PRM", "MLS", "WTF",
                            "FRS", "FFT", "SCOPE", "QC"}) {
    // Cleared for each topic, so that Pictures[0] is this topic's page.
    Pictures.clear();
    Keys = {platform::kKeyEsc};
    HelpTopic(topic);
    ASSERT_EQ(Pictures.size(), 1u) << topic;
    // Compared with the pages of all earlier topics, so two topics sharing one text fail here.
    for (const Screen& other : pages) EXPECT_TRUE(other != Pictures[0]) << topic;
    pages.push_back(Pictures[0]);
    EXPECT_TRUE(Now() == before) << topic;
  }
}

TEST_F(HelpWindow, ATopicWithoutAPageOpensNoWindow) {
  HelpTopic("NOSUCH");
  // A window that waited would have run the idle hook, which keeps a picture before it presses a
  // key.
  EXPECT_TRUE(Pictures.empty()) << "a window waited";
  EXPECT_TRUE(Now() == before);
}

}  // namespace
