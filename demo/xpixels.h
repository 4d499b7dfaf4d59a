// Reading what the X server shows: the root window's pixels, through libxcb.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row

  uint32_t at(int x, int y) const {
    return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The root window of the first screen of `display`, as the server holds it now.
Image rootImage(const std::string& display);

// Writes `image` as an RGB PNG file.
void writePng(const Image& image, const std::string& path);

}  // namespace support
