/*
 * Turns the root window of an X display into packed 0xRRGGBB pixels and writes such pixels out as
 * a PNG. rootImage fetches the raw image, gathers its layout from the connection's set-up and
 * passes both to decodeImage, which makes no X calls and depends on its arguments alone. writePng
 * builds the whole PNG in memory from stored zlib blocks and its own checksums, then writes it in
 * one go. Failures found along the way are thrown as std::runtime_error.
 */
#include "xpixels.h"

#include <xcb/xcb.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace support {
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// The table is filled on the first call. Entry 0 is 0 even once filled, so entry 1, which is not,
// tells whether that has happened.
uint32_t crc32(const std::string& data) {
  static uint32_t table[256];
  if (!table[1]) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  uint32_t c = 0xffffffffu;
  for (char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Most significant byte first, the order of PNG's numbers and of zlib's closing checksum: 258
// becomes 00 00 01 02.
void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, while the CRC covers the type and the data. The type must hold
// at least four characters.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(body));
}

}  // namespace

Image decodeImage(const uint8_t* data, size_t length, int width, int height,
                  const PixelFormat& format) {
  const int bytes = format.bitsPerPixel / 8;
  if (format.bitsPerPixel % 8 != 0 || bytes < 1 || bytes > 4 || format.scanlinePad <= 0 ||
      format.scanlinePad % 8 != 0)
    throw std::runtime_error("an image of " + std::to_string(format.bitsPerPixel) +
                             " bits a pixel, rows padded to " + std::to_string(format.scanlinePad) +
                             ", is not read here");
  struct Channel {
    int shift;
    uint32_t max;
  };
  // Splits a mask into its shift and its largest value: 0x07e0 gives 5 and 63. Zero is refused
  // first, since its shift would be 32, too far for a 32-bit number.
  auto channel = [](uint32_t mask) {
    if (mask == 0) throw std::runtime_error("a visual with an empty colour mask");
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    // One run of ones plus 1 shares no bit with itself; a gap leaves one: 5 & 6 is 4.
    if ((max & (max + 1)) != 0)
      throw std::runtime_error("a colour mask that is not one run of bits");
    return Channel{shift, max};
  };
  const Channel red = channel(format.redMask), green = channel(format.greenMask),
                blue = channel(format.blueMask);
  // Each channel's bits widened to 8, so that full intensity is 0xff at any depth.
  auto eight = [](uint32_t pixel, Channel c) {
    // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product is
    // taken in 64 bits because a wide mask would overflow 32.
    return static_cast<uint32_t>((uint64_t{pixel >> c.shift & c.max} * 255 + c.max / 2) / c.max);
  };

  const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const auto pad = static_cast<size_t>(format.scanlinePad);
  // Bytes from one row to the next, rounded up to the pad: 5 pixels of 24 bits padded to 32 take
  // 120 bits, so 128, or 16 bytes.
  const size_t stride = (w * static_cast<size_t>(format.bitsPerPixel) + pad - 1) / pad * pad / 8;
  // The last row may come without its padding. Testing h first keeps h - 1 from wrapping round.
  if (h > 0 && length < (h - 1) * stride + w * static_cast<size_t>(bytes))
    throw std::runtime_error("GetImage returned a short image");
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(w * h);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* p = data + y * stride + x * static_cast<size_t>(bytes);
      uint32_t pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        // Takes the most significant byte first in either order: 11 22 33 in a
        // least-significant-first image becomes 0x332211.
        const uint32_t byte = p[format.msbFirst ? i : bytes - 1 - i];
        pixel = pixel << 8 | byte;
      }
      image.rgb[y * w + x] =
          eight(pixel, red) << 16 | eight(pixel, green) << 8 | eight(pixel, blue);
    }
  }
  return image;
}

// The set-up and screen belong to the connection, so they are used only before it is closed; the
// reply is separate memory and outlives it. Each way out, by return or throw, must disconnect.
Image rootImage(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    throw std::runtime_error("cannot connect to " + display);
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  std::unique_ptr<xcb_get_image_reply_t, Free> reply(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0xffffffffu),
      nullptr));
  if (!reply) {
    xcb_disconnect(c);
    throw std::runtime_error("GetImage of the root window failed");
  }
  // The layout as this server gives it: the set-up's byte order, the depth's pixmap format and
  // the colour masks of the image's visual.
  PixelFormat format;
  format.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool pixmapFormat = false, visual = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth != reply->depth) continue;
    format.bitsPerPixel = f.data->bits_per_pixel;
    format.scanlinePad = f.data->scanline_pad;
    pixmapFormat = true;
  }
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != reply->visual) continue;
      format.redMask = v.data->red_mask;
      format.greenMask = v.data->green_mask;
      format.blueMask = v.data->blue_mask;
      // In the other classes a pixel is an index into a colour map, not three fields that masks
      // could separate.
      visual = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
               v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
    }
  }
  if (!pixmapFormat || !visual) {
    xcb_disconnect(c);
    throw std::runtime_error("the root window's depth " + std::to_string(reply->depth) +
                             " has no pixmap format or no true-colour visual");
  }
  try {
    Image image = decodeImage(xcb_get_image_data(reply.get()),
                              static_cast<size_t>(xcb_get_image_data_length(reply.get())), width,
                              height, format);
    xcb_disconnect(c);
    return image;
  } catch (...) {
    xcb_disconnect(c);
    throw;
  }
}

void writePng(const Image& image, const std::string& path) {
  std::string raw;  // each row: filter type 0, then RGB
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.at(x, y);
      raw += static_cast<char>(p >> 16);
      raw += static_cast<char>(p >> 8);
      raw += static_cast<char>(p);
    }
  }
  // A zlib stream of stored (uncompressed) blocks: no compression library needed.
  std::string z = "\x78\x01";
  // A stored block's length has 16 bits, hence the limit: 70000 bytes make blocks of 65535 and
  // 4465, only the second flagged as last. Length and complement go low byte first. The test for
  // at == 0 gives an empty image its one, final block.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xff);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xff);
    z += static_cast<char>((~n >> 8) & 0xff);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  // Adler-32 of the uncompressed rows, not of the block headers. Reducing at each step keeps both
  // sums below 65521, so each fits its half of the result.
  uint32_t a = 1, b = 0;
  for (char ch : raw) {
    auto byte = static_cast<unsigned char>(ch);
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, b << 16 | a);

  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(image.width));
  put32(ihdr, static_cast<uint32_t>(image.height));
  // The explicit length is needed because the string would otherwise end at its first zero byte.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so that it runs even after a short write; buffered bytes may also fail only
  // at this point.
  ok = fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace support
