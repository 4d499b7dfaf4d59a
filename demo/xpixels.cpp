#include "xpixels.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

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

void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(body));
}

}  // namespace

Image rootImage(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    throw std::runtime_error("cannot connect to " + display);
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  Image image;
  image.width = screen->width_in_pixels;
  image.height = screen->height_in_pixels;
  std::unique_ptr<xcb_get_image_reply_t, Free> reply(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        static_cast<uint16_t>(image.width),
                                        static_cast<uint16_t>(image.height), 0xffffffffu),
                          nullptr));
  if (!reply || reply->depth != 24) {
    xcb_disconnect(c);
    throw std::runtime_error("GetImage of the root window failed");
  }
  // Depth 24 comes as 32 bits a pixel, little-endian BGRX, on every server we test against.
  const uint8_t* data = xcb_get_image_data(reply.get());
  size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < count * 4) {
    xcb_disconnect(c);
    throw std::runtime_error("GetImage returned a short image");
  }
  image.rgb.resize(count);
  for (size_t i = 0; i < count; ++i)
    image.rgb[i] = static_cast<uint32_t>(data[4 * i + 2]) << 16 |
                   static_cast<uint32_t>(data[4 * i + 1]) << 8 | data[4 * i];
  xcb_disconnect(c);
  return image;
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
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace support
