/*
 * Runs the 14th-order transform on permutation tables written to a scratch directory and compares
 * its floats and status codes with values worked out by hand. A fixture writes identity, damaged
 * or generated tables, packs samples into one byte buffer, and unpacks the floats the transform
 * leaves in that same buffer. Tables must be on disk before the transform is called, because it
 * reads them through a directory callback. The last test simulates a full measurement with
 * generated tables, once for each vector unit setting.
 */
#include "dsp/mls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dsp/mls_sequence.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class MlsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    // A non-zero fill makes a transform that counts on a cleared workspace give wrong numbers.
    workspace_.assign(kMlsLength + 1, 0x5A5A5A5A);
  }
  // Entries go out low byte first. The byte count may cut the table: 2 * 16383 - 1 loses the high
  // byte of the last entry, and 0 leaves an empty file. It must not exceed twice the table's size,
  // or fwrite reads past raw.
  void WriteTable(const char* name, const std::vector<uint16_t>& table, size_t bytes) {
    std::vector<unsigned char> raw;
    for (uint16_t v : table) {
      raw.push_back(static_cast<unsigned char>(v & 0xFF));
      raw.push_back(static_cast<unsigned char>(v >> 8));
    }
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(raw.data(), 1, bytes, f);
    std::fclose(f);
  }
  void WriteIdentity() {
    std::vector<uint16_t> identity(kMlsLength);
    for (int i = 0; i < kMlsLength; ++i) identity[i] = static_cast<uint16_t>(i + 1);
    WriteTable("P1_14.MLS", identity, 2 * kMlsLength);
    WriteTable("P2_14.MLS", identity, 2 * kMlsLength);
  }

  // data buffer: L int16 samples in, L + 1 floats out.
  MlsStatus Transform(std::vector<unsigned char>& data, uint8_t order = kMlsOrder) {
    std::string dir = dir_.string();
    return MlsTransform(order, data.data(), workspace_.data(), MlsReadFromDirectory, dir.data());
  }
  static std::vector<unsigned char> Samples(const std::vector<int16_t>& s) {
    // The samples fill only the first 32766 bytes; the 0xEE tail makes a stray write behind them
    // visible when buffers are compared.
    std::vector<unsigned char> data(kMlsDataBytes, 0xEE);
    std::memcpy(data.data(), s.data(), 2 * s.size());
    return data;
  }
  static std::vector<float> Output(const std::vector<unsigned char>& data) {
    std::vector<float> out(kMlsLength + 1);
    std::memcpy(out.data(), data.data(), kMlsDataBytes);
    return out;
  }

  test_support::ScratchDir scratch_;
  fs::path dir_;
  std::vector<int32_t> workspace_;
};

TEST(MlsNames, BuiltFromPermutationAndOrder) {
  const struct {
    int permutation, order;
    const char* name;
  } cases[] = {{1, 14, "P1_14.MLS"},
               {2, 14, "P2_14.MLS"},
               {1, 9, "P1_9.MLS"},
               {2, 10, "P2_10.MLS"},
               {1, 20, ""}};
  for (const auto& c : cases) {
    char name[11];
    MlsPermutationName(c.permutation, c.order, name);
    EXPECT_STREQ(name, c.name);
  }
}

// Entry i + 1 sends sample 0 to element 1 of 16384. Hadamard row 1 is -1 at odd elements and +1 at
// even ones, so out[0] is -1/16384 and out[1] is +1/16384. Dividing by a power of two is exact,
// hence the plain equality.
TEST_F(MlsFiles, IdentityPermutationsGiveTheAlternatingHadamardRow) {
  WriteIdentity();
  std::vector<int16_t> in(kMlsLength, 0);
  in[0] = 1;
  auto data = Samples(in);
  ASSERT_EQ(Transform(data), MlsStatus::kOk);
  const std::vector<float> out = Output(data);
  for (int i = 1; i <= kMlsLength; ++i) {
    ASSERT_EQ(out[i - 1], (i % 2 ? -1.0f : 1.0f) / 16384.0f) << i;
  }
  EXPECT_EQ(out[kMlsLength], out[kMlsLength - 1]);
}

TEST_F(MlsFiles, ZeroInputAndAZeroEntryInP2GiveZeros) {
  WriteIdentity();
  auto data = Samples(std::vector<int16_t>(kMlsLength, 0));
  ASSERT_EQ(Transform(data), MlsStatus::kOk);
  for (float v : Output(data)) ASSERT_EQ(v, 0.0f);

  std::vector<uint16_t> p2(kMlsLength);
  for (int i = 0; i < kMlsLength; ++i) p2[i] = static_cast<uint16_t>(i + 1);
  // Element 0 of a Hadamard transform is the sum of the inputs, 1000 here, so out[100] would not
  // be zero without the clearing.
  p2[100] = 0;  // element 0 is cleared before the output permutation
  WriteTable("P2_14.MLS", p2, 2 * kMlsLength);
  std::vector<int16_t> in(kMlsLength, 0);
  in[0] = 1000;
  data = Samples(in);
  ASSERT_EQ(Transform(data), MlsStatus::kOk);
  const std::vector<float> out = Output(data);
  EXPECT_EQ(out[100], 0.0f);
  EXPECT_NE(out[99], 0.0f);
}

// Every way the files can fail is reported, and the caller's data stay as they came in.
TEST_F(MlsFiles, BadPermutationFilesAreReportedAndLeaveTheDataAlone) {
  std::vector<uint16_t> identity(kMlsLength);
  for (int i = 0; i < kMlsLength; ++i) identity[i] = static_cast<uint16_t>(i + 1);
  std::vector<uint16_t> p1Zero = identity, p1High = identity, p2High = identity;
  // Zero is refused in P1 though P2 may hold it; 16384 is one past the last element and refused in
  // both.
  p1Zero[5] = 0;
  p1High[7] = kMlsLength + 1;
  p2High[9] = kMlsLength + 1;
  const struct {
    const char* what;
    const std::vector<uint16_t>* p1;
    size_t p1Bytes;
    const std::vector<uint16_t>* p2;
    size_t p2Bytes;
    MlsStatus status;
  } cases[] = {
      {"no P1", nullptr, 0, &identity, 2 * kMlsLength, MlsStatus::kMissingFile},
      {"no P2", &identity, 2 * kMlsLength, nullptr, 0, MlsStatus::kMissingFile},
      {"short P1", &identity, 2 * kMlsLength - 1, &identity, 2 * kMlsLength, MlsStatus::kShortFile},
      {"empty P2", &identity, 2 * kMlsLength, &identity, 0, MlsStatus::kShortFile},
      {"P1 entry 0", &p1Zero, 2 * kMlsLength, &identity, 2 * kMlsLength, MlsStatus::kBadEntry},
      {"P1 entry L + 1", &p1High, 2 * kMlsLength, &identity, 2 * kMlsLength, MlsStatus::kBadEntry},
      {"P2 entry L + 1", &identity, 2 * kMlsLength, &p2High, 2 * kMlsLength, MlsStatus::kBadEntry},
  };
  std::vector<int16_t> in(kMlsLength);
  // The ramp passes 32767 at i = 5110, where the cast wraps 32770 to -32766; the samples need only
  // vary.
  for (int i = 0; i < kMlsLength; ++i) in[i] = static_cast<int16_t>(i * 7 - 3000);
  for (const auto& c : cases) {
    // Without the removal, the "no P2" case would find the P2 written by the case before it.
    fs::remove(dir_ / "P1_14.MLS");
    fs::remove(dir_ / "P2_14.MLS");
    if (c.p1) WriteTable("P1_14.MLS", *c.p1, c.p1Bytes);
    if (c.p2) WriteTable("P2_14.MLS", *c.p2, c.p2Bytes);
    auto data = Samples(in);
    const auto before = data;
    EXPECT_EQ(Transform(data), c.status) << c.what;
    EXPECT_EQ(data, before) << c.what;
  }
  // With good tables in place, the order is the only thing left to refuse.
  WriteIdentity();
  auto data = Samples(in);
  EXPECT_EQ(Transform(data, 13), MlsStatus::kBadOrder);
}

// The measurement end to end: the generated files, the played sequence through a known
// impulse response (circularly, as the steady state is), and the transform gives back
// ((L + 1) h - sum h) / 16384 exactly, with and without the vector unit.
class MlsRecovery : public MlsFiles, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MlsFiles::SetUp();
    SetMlsVectorUnit(GetParam());
  }
  void TearDown() override {
    // The setting outlives the fixture, so the portable run must not leave it off for later tests.
    SetMlsVectorUnit(true);
    MlsFiles::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Dsp, MlsRecovery, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Vector" : "Portable"; });

TEST_P(MlsRecovery, GeneratedFilesRecoverAKnownImpulseResponse) {
  std::string error;
  ASSERT_TRUE(WriteMlsPermutationFiles(dir_.c_str(), error)) << error;
  EXPECT_EQ(fs::file_size(dir_ / "P1_14.MLS"), 2u * kMlsLength);
  EXPECT_EQ(fs::file_size(dir_ / "P2_14.MLS"), 2u * kMlsLength);

  std::vector<uint8_t> bits(kMlsLength);
  ASSERT_TRUE(MlsSequence(bits.data()));
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> tap(0, kMlsLength - 1), value(-60, 60);
  std::vector<int> h(kMlsLength, 0);
  h[0] = 100;
  h[1] = -40;
  h[kMlsLength - 1] = 25;  // the longest delay the period can show
  // Draws may repeat a tap, replace a fixed one or give zero, so the taps and their sum are
  // collected afterwards. At most 43 taps remain, and |y| stays within 165 + 40 * 60 = 2565, well
  // inside int16.
  for (int i = 0; i < 40; ++i) h[tap(rng)] = value(rng);
  long long sumH = 0;
  std::vector<int> taps;
  for (int k = 0; k < kMlsLength; ++k) {
    if (h[k] != 0) taps.push_back(k);
    sumH += h[k];
  }
  std::vector<int16_t> y(kMlsLength, 0);
  for (int n = 0; n < kMlsLength; ++n) {
    int sum = 0;
    // Adding the length keeps the index from going negative: n = 0 with k = 16382 reads bit 1.
    for (int k : taps) sum += h[k] * (1 - 2 * bits[(n - k + kMlsLength) % kMlsLength]);
    y[n] = static_cast<int16_t>(sum);
  }
  auto data = Samples(y);
  ASSERT_EQ(Transform(data), MlsStatus::kOk);
  const std::vector<float> out = Output(data);
  for (int t = 0; t < kMlsLength; ++t) {
    // The sequence correlates to 16383 at its own lag and -1 elsewhere, so tap t yields 16383 h[t]
    // - (sumH - h[t]). The numerator stays below 2^24, so the float holds the quotient exactly.
    const float want = static_cast<float>((16384.0 * h[t] - sumH) / 16384.0);
    ASSERT_EQ(out[t], want) << t;
  }
  EXPECT_EQ(out[kMlsLength], out[kMlsLength - 1]);
}

}  // namespace
