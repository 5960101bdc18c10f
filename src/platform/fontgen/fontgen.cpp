// Build-time font converter. Reads Debian's VGA 8 x 8 console fonts (PSF with a Unicode
// table) and Hershey vector fonts (.jhf) and writes a C++ source with the default font and
// the stroked fonts, so the program needs no font file at run time.
//
//   varo-fontgen OUT.cpp HERSHEY_DIR PSF [PSF...]
//
// The PSF files are tried in order for every code page 437 character; the first one whose
// Unicode table has the character supplies the glyph.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cp437_supplement.h"

namespace {

// Code page 437 as Unicode code points. 0 stays blank; 1-31 and 127 are the graphic
// characters the PC shows for those codes.
constexpr char32_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::vector<uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> data;
  uint8_t chunk[16384];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  gzclose(file);
  if (n < 0) throw std::runtime_error("cannot decompress " + path);
  return data;
}

struct ConsoleFont {
  std::vector<std::vector<uint8_t>> glyphs;  // rows of 8 pixels, bit 7 leftmost
  std::map<char32_t, size_t> glyphOf;
};

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

// PSF version 1 and 2, 8 pixels wide and 8 rows high. Sequences in the Unicode table
// (combining forms) are skipped: only single code points name a glyph.
ConsoleFont LoadPsf(const std::string& path) {
  const std::vector<uint8_t> d = ReadGzip(path);
  ConsoleFont font;
  size_t count, height, bytesPerGlyph, at;
  bool psf2;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    psf2 = false;
    count = (d[2] & 1) ? 512 : 256;
    height = bytesPerGlyph = d[3];
    at = 4;
    if (!(d[2] & 2)) throw std::runtime_error(path + " has no Unicode table");
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    at = Le32(d, 8);
    count = Le32(d, 16);
    bytesPerGlyph = Le32(d, 20);
    height = Le32(d, 24);
    if (Le32(d, 28) != 8) throw std::runtime_error(path + " is not 8 pixels wide");
    if (!(Le32(d, 12) & 1)) throw std::runtime_error(path + " has no Unicode table");
  } else {
    throw std::runtime_error(path + " is not a PSF font");
  }
  if (height != 8) throw std::runtime_error(path + " is not 8 rows high");
  if (d.size() < at + count * bytesPerGlyph) throw std::runtime_error(path + " is truncated");
  for (size_t g = 0; g < count; ++g)
    font.glyphs.emplace_back(d.begin() + at + g * bytesPerGlyph,
                             d.begin() + at + g * bytesPerGlyph + 8);
  size_t p = at + count * bytesPerGlyph;
  size_t glyph = 0;
  bool inSequence = false;
  while (glyph < count && p < d.size()) {
    char32_t cp;
    if (!psf2) {
      if (p + 1 >= d.size()) break;
      cp = d[p] | d[p + 1] << 8;
      p += 2;
      if (cp == 0xFFFF) {
        ++glyph, inSequence = false;
        continue;
      }
      if (cp == 0xFFFE) {
        inSequence = true;
        continue;
      }
    } else {
      const uint8_t b = d[p];
      if (b == 0xFF) {
        ++glyph, inSequence = false, ++p;
        continue;
      }
      if (b == 0xFE) {
        inSequence = true, ++p;
        continue;
      }
      const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
      for (int i = 1; i < len && p + i < d.size(); ++i) cp = cp << 6 | (d[p + i] & 0x3F);
      p += len;
    }
    if (!inSequence) font.glyphOf.emplace(cp, glyph);
  }
  return font;
}

struct HersheyGlyph {
  int left = 0, right = 0;
  std::vector<std::optional<std::pair<int, int>>> points;  // nullopt lifts the pen
};

// One glyph per line: 5 columns of number, 3 of vertex count, then vertex pairs of
// characters offset from 'R'; the first pair is the left and right side bearing and
// " R" lifts the pen.
std::vector<HersheyGlyph> LoadHershey(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<HersheyGlyph> glyphs;
  std::string pending;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) {
    pending += buffer;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
      pending.pop_back();
    if (pending.size() < 10) continue;
    const int vertices = std::stoi(pending.substr(5, 3));
    // A long glyph may continue on the next line; wait until all its pairs are here.
    if (pending.size() < 8 + 2 * size_t(vertices)) continue;
    HersheyGlyph g;
    g.left = pending[8] - 'R';
    g.right = pending[9] - 'R';
    for (int v = 1; v < vertices; ++v) {
      const char a = pending[8 + 2 * v], b = pending[9 + 2 * v];
      if (a == ' ' && b == 'R')
        g.points.push_back(std::nullopt);
      else
        g.points.push_back(std::pair{a - 'R', b - 'R'});
    }
    glyphs.push_back(std::move(g));
    pending.clear();
  }
  std::fclose(file);
  if (glyphs.size() < 95) throw std::runtime_error(path + " does not hold the ASCII set");
  return glyphs;
}

std::pair<int, int> VerticalExtent(const HersheyGlyph& g) {
  int top = 1000, bottom = -1000;
  for (const auto& p : g.points)
    if (p) top = std::min(top, p->second), bottom = std::max(bottom, p->second);
  return {top, bottom};
}

int LeftmostX(const HersheyGlyph& g) {
  int x = 1000;
  for (const auto& p : g.points)
    if (p) x = std::min(x, p->first);
  return x;
}

struct StrokeSet {
  const char* name;   // C++ identifier of the font
  const char* latin;  // Hershey file with the ASCII set and the degree sign at 127
  const char* greek;  // matching Greek set, for the ohm sign
};

void WriteStrokeFont(FILE* out, const StrokeSet& set, const std::string& dir) {
  const auto latin = LoadHershey(dir + "/" + set.latin + ".jhf");
  const auto greek = LoadHershey(dir + "/" + set.greek + ".jhf");
  std::vector<HersheyGlyph> glyphs(256);
  for (int c = 32; c < 127; ++c) glyphs[c] = latin[c - 32];
  if (latin.size() > 95) glyphs[248] = latin[95];  // these sets carry the degree sign there
  glyphs[234] = greek['X' - 32];  // the Greek sets run alphabetically, so omega sits on X
  // The Greek sets only have an italic mu; an upright one is the font's own u with the
  // left stem carried down to the descender line.
  {
    HersheyGlyph mu = latin['u' - 32];
    const int stemX = LeftmostX(mu);
    const int xTop = VerticalExtent(mu).first;
    const int descender = VerticalExtent(latin['p' - 32]).second;
    mu.points.push_back(std::nullopt);
    mu.points.push_back(std::pair{stemX, xTop});
    mu.points.push_back(std::pair{stemX, descender});
    glyphs[230] = mu;
  }
  const auto [capTop, baseline] = VerticalExtent(latin['H' - 32]);
  const int descender = VerticalExtent(latin['p' - 32]).second;

  std::fprintf(out, "\nconst int8_t k%sPoints[] = {\n", set.name);
  std::vector<std::pair<size_t, size_t>> spans(256);
  size_t total = 0;
  for (int c = 0; c < 256; ++c) {
    const auto& g = glyphs[c];
    spans[c] = {total, g.points.size()};
    if (g.points.empty()) continue;
    std::fprintf(out, "   ");
    for (const auto& p : g.points) {
      if (p)
        std::fprintf(out, " %d, %d,", p->first, p->second);
      else
        std::fprintf(out, " -128, 0,");
    }
    std::fprintf(out, "  // %d\n", c);
    total += g.points.size();
  }
  std::fprintf(out, "    0, 0};\n\nconst StrokeGlyph k%sGlyphs[256] = {\n", set.name);
  for (int c = 0; c < 256; ++c) {
    const auto& g = glyphs[c];
    // Characters the set lacks draw nothing and advance like a blank.
    const int left = g.points.empty() && c != 32 ? latin[0].left : g.left;
    const int right = g.points.empty() && c != 32 ? latin[0].right : g.right;
    std::fprintf(out, "    {%d, %d, %zu, %zu},\n", left, right, spans[c].first, spans[c].second);
  }
  std::fprintf(out, "};\n\nextern const StrokeFont k%sFont = {k%sGlyphs, k%sPoints, %d, %d, %d};\n",
               set.name, set.name, set.name, capTop, baseline, descender);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT.cpp HERSHEY_DIR PSF [PSF...]\n", argv[0]);
    return 2;
  }
  try {
    std::vector<ConsoleFont> fonts;
    for (int i = 3; i < argc; ++i) fonts.push_back(LoadPsf(argv[i]));

    uint8_t table[256][8] = {};
    for (int c = 1; c < 256; ++c) {
      const uint8_t* own = SupplementGlyph(c);
      if (own) {
        std::memcpy(table[c], own, 8);
        continue;
      }
      bool found = false;
      for (const auto& f : fonts) {
        auto it = f.glyphOf.find(kCp437[c]);
        if (it == f.glyphOf.end()) continue;
        std::memcpy(table[c], f.glyphs[it->second].data(), 8);
        found = true;
        break;
      }
      if (!found) {
        std::fprintf(stderr, "no glyph for code page 437 character %d (U+%04X)\n", c,
                     unsigned(kCp437[c]));
        return 1;
      }
    }

    const std::string outPath = argv[1];
    FILE* out = std::fopen((outPath + ".tmp").c_str(), "w");
    if (!out) throw std::runtime_error("cannot write " + outPath);
    std::fprintf(out,
                 "// Generated by varo-fontgen from Debian's console and Hershey fonts.\n"
                 "#include \"platform/font.h\"\n\nnamespace gfx::font {\n\n"
                 "extern const uint8_t kDefault8x8[256][8] = {\n");
    for (int c = 0; c < 256; ++c) {
      std::fprintf(out, "    {");
      for (int r = 0; r < 8; ++r) std::fprintf(out, "0x%02X%s", table[c][r], r < 7 ? ", " : "");
      std::fprintf(out, "},  // %d\n", c);
    }
    std::fprintf(out, "};\n");
    const std::string dir = argv[2];
    WriteStrokeFont(out, {"Small", "rowmans", "greeks"}, dir);
    WriteStrokeFont(out, {"European", "rowmand", "greekc"}, dir);
    WriteStrokeFont(out, {"Triplex", "rowmant", "greekc"}, dir);
    std::fprintf(out, "\n}  // namespace gfx::font\n");
    std::fclose(out);
    if (std::rename((outPath + ".tmp").c_str(), outPath.c_str()) != 0)
      throw std::runtime_error("cannot write " + outPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varo-fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
