// The picture as RGB and as a PNG file.
#include <png.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/mouse.h"

namespace platform {

std::vector<uint32_t> RenderScreenRgb(bool withPointer) {
  constexpr int kPixels = gfx::kScreenWidth * gfx::kScreenHeight;
  // Works on a copy, so drawing the pointer in leaves the framebuffer itself unchanged.
  std::vector<uint8_t> indices(gfx::Framebuffer(), gfx::Framebuffer() + kPixels);
  if (withPointer)
    ComposePointer(CurrentPointer(), indices.data(), gfx::kScreenWidth, gfx::kScreenHeight);
  uint32_t colours[16];
  // The palette is looked up once for its sixteen entries rather than for each pixel; the mask
  // leaves 0xRRGGBB.
  for (int i = 0; i < 16; ++i) colours[i] = gfx::EgaToRgb(gfx::GetPaletteEntry(i)) & 0xFFFFFF;
  std::vector<uint32_t> rgb(kPixels);
  for (int i = 0; i < kPixels; ++i) rgb[i] = colours[indices[i] & 0x0F];
  return rgb;
}

// Takes width * height pixels as 0xRRGGBB, row by row from the top, and replaces an existing file.
bool WritePng(const std::string& path, const uint32_t* rgb, int width, int height) {
  // Made before setjmp: a libpng error jumps back past anything constructed after it.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp gives 0 here the first time; an error in a later png_ call returns to this point with
  // another value and so takes the same way out as a failed set-up.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = rgb[static_cast<size_t>(y) * width + x];
      // 0x123456 becomes the bytes 0x12, 0x34, 0x56.
      row[x * 3] = static_cast<png_byte>(c >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose writes out what is still buffered, so a full disk may show only here.
  return std::fclose(file) == 0;
}

bool SaveScreenshot(const std::string& path, bool withPointer) {
  std::vector<uint32_t> rgb = RenderScreenRgb(withPointer);
  return WritePng(path, rgb.data(), gfx::kScreenWidth, gfx::kScreenHeight);
}

}  // namespace platform
