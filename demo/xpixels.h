// Reading what the X server shows: the root window's pixels, through libxcb.
#pragma once

#include <cstddef>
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

// How a server lays an image's pixels out: the byte order of its set-up, the bits per pixel and
// scanline pad of the image's depth, and the colour masks of its visual.
struct PixelFormat {
  bool msbFirst = false;
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  uint32_t redMask = 0xff0000;
  uint32_t greenMask = 0x00ff00;
  uint32_t blueMask = 0x0000ff;
};

// A ZPixmap image of `length` bytes in `format`. Throws where the bytes are fewer than its rows
// take, or the format is one it cannot read (pixels that are not whole bytes, a colour mask
// that is empty or not one run of bits).
Image decodeImage(const uint8_t* data, size_t length, int width, int height,
                  const PixelFormat& format);

// The root window of the first screen of `display`, as the server holds it now.
Image rootImage(const std::string& display);

// Writes `image` as an RGB PNG file.
void writePng(const Image& image, const std::string& path);

}  // namespace support
