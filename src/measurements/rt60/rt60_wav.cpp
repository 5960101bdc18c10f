/*
 * Converts between WAV bytes in memory and mono sample vectors by giving libsndfile callbacks over
 * a byte vector instead of a disk file. Decoding opens the bytes, checks container, channels,
 * sample type and length, and hands samples over only when all of them pass. Encoding scales a
 * copy for PCM, writes it and returns the grown vector. Without libsndfile the same three
 * functions are built as stubs that refuse or return nothing.
 */
#include "measurements/rt60/rt60_wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef VARO_HAVE_SNDFILE
#include <sndfile.h>
#endif

#ifdef VARO_HAVE_SNDFILE
namespace {

// The bytes of one file as libsndfile's virtual file: reads from them, writes grow them.
struct MemoryFile {
  // Not owned: the vector must outlive the SNDFILE opened on it.
  std::vector<uint8_t>* bytes;
  sf_count_t at = 0;
};

sf_count_t Length(void* user) {
  return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size());
}
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  // SEEK_SET counts from 0. A target before the start is held at 0, but one past the end is
  // allowed: Read then returns 0 and Write grows the vector, zero-filling the gap.
  const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? Length(user) : 0;
  f.at = std::max<sf_count_t>(0, base + offset);
  return f.at;
}
sf_count_t Read(void* to, sf_count_t count, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  const sf_count_t left = std::max<sf_count_t>(0, Length(user) - f.at);
  // With 100 bytes and the position at 90, a request for 44 returns 10.
  const sf_count_t n = std::min(count, left);
  if (n > 0) std::memcpy(to, f.bytes->data() + f.at, size_t(n));
  f.at += n;
  return n;
}
sf_count_t Write(const void* from, sf_count_t count, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  // Grows only when the write passes the end, so going back to rewrite the header leaves the
  // sample data in place.
  if (size_t(f.at + count) > f.bytes->size()) f.bytes->resize(size_t(f.at + count));
  std::memcpy(f.bytes->data() + f.at, from, size_t(count));
  f.at += count;
  return count;
}
sf_count_t Tell(void* user) {
  return static_cast<MemoryFile*>(user)->at;
}
// The order is that of SF_VIRTUAL_IO's fields.
SF_VIRTUAL_IO kMemoryIo = {Length, Seek, Read, Write, Tell};

// The formats a response may be read in, and written in by WavSampleFormat.
constexpr int kReadable[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT,
                             SF_FORMAT_DOUBLE};
// Indexed by WavSampleFormat's value, so the two orders must match: Pcm24 is 1 and picks
// SF_FORMAT_PCM_24.
constexpr int kWritten[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT};

}  // namespace

bool WavFilesSupported() {
  return true;
}

FileCheck DecodeWavImpulse(const std::vector<uint8_t>& bytes, WavImpulse& impulse) {
  // MemoryFile needs a vector it may change, and the caller's is const.
  std::vector<uint8_t> copy = bytes;
  MemoryFile file{&copy};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&kMemoryIo, SFM_READ, &info, &file);
  if (!sf) return FileCheck::Refused(std::string("not a WAV file: ") + sf_strerror(nullptr));
  FileCheck check = FileCheck::Taken();
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  // libsndfile opens other containers too, such as AIFF, so a successful open does not yet mean
  // WAV.
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV)
    check = FileCheck::Refused("not a WAV file");
  else if (info.channels != 1)
    check = FileCheck::Refused("a WAV file of " + std::to_string(info.channels) +
                               " channels; an impulse response is one");
  else if (std::find(std::begin(kReadable), std::end(kReadable), subtype) == std::end(kReadable))
    check = FileCheck::Refused("samples neither 16, 24 or 32-bit PCM nor float");
  else if (info.frames < 1 || info.samplerate < 1)
    check = FileCheck::Refused("a WAV file without samples");
  if (check) {
    std::vector<double> samples(size_t(info.frames));
    const sf_count_t got = sf_readf_double(sf, samples.data(), info.frames);
    // Keeps just the frames that were decoded, should the data end before the header's count.
    samples.resize(size_t(std::max<sf_count_t>(0, got)));
    impulse.sampleRate = uint32_t(info.samplerate);
    impulse.samples = std::move(samples);
  }
  sf_close(sf);
  return check;
}

std::vector<uint8_t> EncodeWavImpulse(const WavImpulse& impulse, WavSampleFormat format) {
  std::vector<uint8_t> bytes;
  if (impulse.samples.empty() || impulse.sampleRate == 0) return bytes;
  SF_INFO info{};
  info.samplerate = int(impulse.sampleRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | kWritten[static_cast<int>(format)];
  MemoryFile file{&bytes};
  SNDFILE* sf = sf_open_virtual(&kMemoryIo, SFM_WRITE, &info, &file);
  if (!sf) return {};
  std::vector<double> samples = impulse.samples;
  // A peak of 4.0 gives a factor of 0.2475, and a quiet response is raised in the same way. An
  // all-zero one is left alone, which avoids dividing by 0.
  if (format != WavSampleFormat::Float32) {
    double peak = 0.0;
    for (double v : samples) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
      for (double& v : samples) v *= 0.99 / peak;
  }
  const sf_count_t wrote = sf_writef_double(sf, samples.data(), sf_count_t(samples.size()));
  // Closing completes the header in `bytes`, so it must come before they are returned.
  sf_close(sf);
  if (wrote != sf_count_t(samples.size())) return {};
  return bytes;
}

#else

bool WavFilesSupported() {
  return false;
}
FileCheck DecodeWavImpulse(const std::vector<uint8_t>&, WavImpulse&) {
  return FileCheck::Refused("this build reads no WAV files (it was built without libsndfile)");
}
std::vector<uint8_t> EncodeWavImpulse(const WavImpulse&, WavSampleFormat) {
  return {};
}

#endif
