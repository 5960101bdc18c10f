// The maximum-length sequence the generator plays: its ones and zeros and its two-valued
// autocorrelation.
#include "dsp/mls_sequence.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsp/mls.h"
#include "scratch_dir.h"

namespace {

TEST(MlsSequence, IsAMaximumLengthSequence) {
  std::vector<uint8_t> bits(kMlsLength);
  ASSERT_TRUE(MlsSequence(bits.data()));
  int ones = 0;
  for (uint8_t b : bits) ones += b;
  EXPECT_EQ(ones, 8192);  // 2^(n-1) ones and 2^(n-1) - 1 zeros in a period
  // Two-valued circular autocorrelation of the played +-1 levels, at a spread of lags.
  for (int lag : {0, 1, 2, 5, 14, 100, 4096, 8191, 8192, kMlsLength - 1}) {
    int sum = 0;
    for (int n = 0; n < kMlsLength; ++n) {
      sum += (1 - 2 * bits[n]) * (1 - 2 * bits[(n + lag) % kMlsLength]);
    }
    EXPECT_EQ(sum, lag == 0 ? kMlsLength : -1) << lag;
  }
}

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ends the process: 3 when the writer said it failed.
[[noreturn]] void WriteUnderAFileSizeLimit(const fs::path& dir) {
  // Half a table: the limit strikes inside the first file's write.
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = kMlsLength;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  std::exit(WriteMlsPermutationFiles(dir.c_str(), error) ? 0 : 3);
}

// A disk that takes fewer bytes than a table (a file-size limit here, a full disk alike): the
// writer says so and both old tables stay whole, with nothing left beside them. Then, with room
// again, both are written.
TEST(MlsPermutationFiles, ACutWriteKeepsTheOldTables) {
  const test_support::ScratchDir scratch;
  const std::string old = "old table, whole";
  for (const char* name : {"P1_14.MLS", "P2_14.MLS"}) std::ofstream(scratch.Path() / name) << old;
  EXPECT_EXIT(WriteUnderAFileSizeLimit(scratch.Path()), ::testing::ExitedWithCode(3), "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(scratch.Path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 2u) << "a temporary stayed";
  for (const char* name : {"P1_14.MLS", "P2_14.MLS"}) {
    const std::string now = Contents(scratch.Path() / name);
    EXPECT_TRUE(now == old) << name << " holds " << now.size() << " other bytes";
  }

  std::string error;
  ASSERT_TRUE(WriteMlsPermutationFiles(scratch.Path().c_str(), error)) << error;
  for (const char* name : {"P1_14.MLS", "P2_14.MLS"})
    EXPECT_EQ(fs::file_size(scratch.Path() / name), 2u * kMlsLength) << name;
}

}  // namespace
