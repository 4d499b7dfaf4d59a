// The root window's pixels as the demo and the tests read them (demo/xpixels.cpp), decoded from
// images made up here in the layouts that servers give: either byte order, other colour masks,
// fewer bits a pixel, rows padded. The bytes of the one picture, #2e3440 then #b84a26.
#include "xpixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Layout {
  const char* what;
  support::PixelFormat format;
  int width;
  int height;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> rgb;
};

constexpr bool lsb = false, msb = true;

TEST(xpixels, DecodesEachLayoutByItsByteOrderAndMasks) {
  const Layout layouts[] = {
      {"LSBFirst, 32 bits, RGB masks (amd64's Xvfb)",
       {lsb, 32, 32, 0xff0000, 0x00ff00, 0x0000ff},
       2,
       1,
       {0x40, 0x34, 0x2e, 0x00, 0x26, 0x4a, 0xb8, 0xff},
       {0x2e3440, 0xb84a26}},
      {"MSBFirst, 32 bits, RGB masks (s390x's Xvfb)",
       {msb, 32, 32, 0xff0000, 0x00ff00, 0x0000ff},
       2,
       1,
       {0xff, 0x2e, 0x34, 0x40, 0x00, 0xb8, 0x4a, 0x26},
       {0x2e3440, 0xb84a26}},
      {"MSBFirst, 32 bits, BGR masks",
       {msb, 32, 32, 0x0000ff, 0x00ff00, 0xff0000},
       2,
       1,
       {0x00, 0x40, 0x34, 0x2e, 0x00, 0x26, 0x4a, 0xb8},
       {0x2e3440, 0xb84a26}},
      {"MSBFirst, 24 bits packed, rows padded to 32 bits",
       {msb, 24, 32, 0xff0000, 0x00ff00, 0x0000ff},
       1,
       2,
       {0x2e, 0x34, 0x40, 0x99, 0xb8, 0x4a, 0x26, 0x99},
       {0x2e3440, 0xb84a26}},
      // 5, 6 and 5 bits widened to 8: #2e3440 comes back as #293542, #b84a26 as #bd4921.
      {"LSBFirst, 16 bits, RGB 565, rows padded to 32 bits",
       {lsb, 16, 32, 0xf800, 0x07e0, 0x001f},
       1,
       2,
       {0xa8, 0x29, 0x99, 0x99, 0x44, 0xba, 0x99, 0x99},
       {0x293542, 0xbd4921}},
      {"MSBFirst, 16 bits, RGB 565",
       {msb, 16, 16, 0xf800, 0x07e0, 0x001f},
       2,
       1,
       {0x29, 0xa8, 0xba, 0x44},
       {0x293542, 0xbd4921}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    const support::Image image =
        support::decodeImage(l.bytes.data(), l.bytes.size(), l.width, l.height, l.format);
    EXPECT_EQ(image.width, l.width);
    EXPECT_EQ(image.height, l.height);
    EXPECT_EQ(image.rgb, l.rgb);
  }
}

TEST(xpixels, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> bytes(16);
  const support::PixelFormat rgb32{lsb, 32, 32, 0xff0000, 0x00ff00, 0x0000ff};
  EXPECT_THROW(support::decodeImage(bytes.data(), 7, 2, 1, rgb32), std::runtime_error);
  // The last row needs its pixels only, not its pad: 3 bytes of 24-bit pixels after one row of 4.
  const support::PixelFormat rgb24{lsb, 24, 32, 0xff0000, 0x00ff00, 0x0000ff};
  EXPECT_NO_THROW(support::decodeImage(bytes.data(), 7, 1, 2, rgb24));
  EXPECT_THROW(support::decodeImage(bytes.data(), 6, 1, 2, rgb24), std::runtime_error);
  EXPECT_THROW(support::decodeImage(bytes.data(), 16, 2, 1, {lsb, 4, 32, 0xf, 0xf, 0xf}),
               std::runtime_error);
  EXPECT_THROW(support::decodeImage(bytes.data(), 16, 2, 1, {lsb, 32, 32, 0, 0xff00, 0xff}),
               std::runtime_error);
  EXPECT_THROW(support::decodeImage(bytes.data(), 16, 2, 1, {lsb, 32, 32, 0xf0f000, 0xff00, 0xff}),
               std::runtime_error);
}

}  // namespace
