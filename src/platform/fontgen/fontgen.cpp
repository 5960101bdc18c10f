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
#include "platform/cp437.h"

namespace {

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
  const char* name;         // C++ identifier of the font
  const char* latin;        // Hershey file with the ASCII set and the degree sign at 127
  const char* greek;        // matching Greek set, for the ohm sign
  bool gridGlyphs = false;  // the small font's own "8", "6", "s" and "e"
};

// The small font is drawn with caps of 7 pixels, 3.5 font units a pixel. There the set's "8"
// narrows by less than a pixel where its bowls meet and reads as "B", its "6" closes over its
// top, its "s" fills its first row like an "8" and the tail of its "e" meets the bar, which
// reads as "a". These are drawn on that pixel grid instead (cap line -12, base line 9, the
// columns of the set's glyph): the "8" two bowls pinched to the middle three columns where they
// meet, the "6" open to the upper right, the "s" one stroke bending twice, the "e" its bar on
// the middle row of the five and its tail ending on the base line, open to the right below the
// bar. Each keeps the set's side bearings, so a number's digits stay as wide.
struct GridGlyph {
  char c;
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

const std::vector<GridGlyph>& GridGlyphs() {
  static const std::vector<GridGlyph> glyphs = {
      {'8',
       {{{-3, -12}, {4, -12}, {7, -9}, {7, -5}, {4, -2}, {-3, -2}, {-6, -5}, {-6, -9}, {-3, -12}},
        {{-3, -2}, {-6, 1}, {-6, 6}, {-3, 9}, {4, 9}, {7, 6}, {7, 1}, {4, -2}}}},
      {'6',
       {{{4, -12},
         {1, -12},
         {-3, -9},
         {-6, -5},
         {-6, 6},
         {-3, 9},
         {4, 9},
         {7, 6},
         {7, 1},
         {4, -2},
         {-6, -2}}}},
      {'s', {{{6, -5}, {-1, -5}, {-5, -2}, {-1, 2}, {2, 2}, {6, 5}, {2, 9}, {-5, 9}}}},
      {'e', {{{-6, 2}, {6, 2}, {6, -2}, {3, -5}, {-3, -5}, {-6, -2}, {-6, 6}, {-3, 9}, {6, 9}}}},
  };
  return glyphs;
}

HersheyGlyph OnTheGrid(const GridGlyph& grid, const HersheyGlyph& setGlyph) {
  HersheyGlyph g;
  g.left = setGlyph.left;
  g.right = setGlyph.right;
  for (const auto& stroke : grid.strokes) {
    if (!g.points.empty()) g.points.push_back(std::nullopt);
    for (const auto& p : stroke) g.points.push_back(p);
  }
  return g;
}

void WriteStrokeFont(FILE* out, const StrokeSet& set, const std::string& dir) {
  const auto latin = LoadHershey(dir + "/" + set.latin + ".jhf");
  const auto greek = LoadHershey(dir + "/" + set.greek + ".jhf");
  std::vector<HersheyGlyph> glyphs(256);
  for (int c = 32; c < 127; ++c) glyphs[c] = latin[c - 32];
  if (latin.size() > 95) glyphs[248] = latin[95];  // these sets carry the degree sign there
  if (set.gridGlyphs)
    for (const GridGlyph& grid : GridGlyphs()) glyphs[grid.c] = OnTheGrid(grid, latin[grid.c - 32]);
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
      // The same code page the program converts its texts with, so glyph and meaning agree.
      const char32_t codePoint = platform::Cp437ToUnicode(static_cast<uint8_t>(c));
      bool found = false;
      for (const auto& f : fonts) {
        auto it = f.glyphOf.find(codePoint);
        if (it == f.glyphOf.end()) continue;
        std::memcpy(table[c], f.glyphs[it->second].data(), 8);
        found = true;
        break;
      }
      if (!found) {
        std::fprintf(stderr, "no glyph for code page 437 character %d (U+%04X)\n", c,
                     unsigned(codePoint));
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
    WriteStrokeFont(out, {"Small", "rowmans", "greeks", true}, dir);
    WriteStrokeFont(out, {"European", "rowmand", "greekc"}, dir);
    WriteStrokeFont(out, {"Triplex", "rowmant", "greekc"}, dir);
    std::fprintf(out, "\n}  // namespace gfx::font\n");
    // A table cut off by a full disk must not take the name of the source the build compiles.
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
      std::remove((outPath + ".tmp").c_str());
      throw std::runtime_error("cannot write " + outPath);
    }
    if (std::rename((outPath + ".tmp").c_str(), outPath.c_str()) != 0)
      throw std::runtime_error("cannot write " + outPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varo-fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
