#pragma once
// Reads one pixel back from a screenshot file, for the tests of the headless and the real window.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace screenshot_check {

// 0xRRGGBB at (x, y), or 0xFFFFFFFF when the file is no readable PNG; width and height, when
// asked for, receive the image's size.
inline uint32_t PngPixel(const std::string& path, int x, int y, int* width = nullptr,
                         int* height = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return 0xFFFFFFFF;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  if (width != nullptr) *width = static_cast<int>(image.width);
  if (height != nullptr) *height = static_cast<int>(image.height);
  const png_byte* p = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

}  // namespace screenshot_check
