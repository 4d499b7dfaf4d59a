#include "title.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// A byte or a character that is shown as ?: no character of the encoding, or one of a set that
// is not read.
constexpr char32_t unknown = 0xffffffff;

bool in_range(unsigned char b, unsigned char low, unsigned char high) {
  return b >= low && b <= high;
}

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The character of the UTF-8 sequence at s[i] into c; its length, or 0 where none starts there
// (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t decode_utf8_at(std::string_view s, size_t i, char32_t* c) {
  unsigned char b = byte_at(s, i);
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  size_t length = 0;
  char32_t least = 0;
  if (in_range(b, 0xc2, 0xdf)) {
    length = 2, least = 0x80, *c = b & 0x1fU;
  } else if (in_range(b, 0xe0, 0xef)) {
    length = 3, least = 0x800, *c = b & 0x0fU;
  } else if (in_range(b, 0xf0, 0xf4)) {
    length = 4, least = 0x10000, *c = b & 0x07U;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (size_t k = 1; k < length; k++) {
    unsigned char next = byte_at(s, i + k);
    if (!in_range(next, 0x80, 0xbf)) return 0;
    *c = (*c << 6) | (next & 0x3fU);
  }
  if (*c < least || *c > 0x10ffff || (*c >= 0xd800 && *c <= 0xdfff)) return 0;
  return length;
}

void decode_utf8(std::string_view s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    size_t length = decode_utf8_at(s, i, &c);
    out.push_back(length ? c : unknown);
    i += length ? length : 1;
  }
}

// What the bytes of one half of the code table (GL: 0x21..0x7e, GR: 0xa0..0xff) stand for.
struct graphic_set {
  bool latin1 = true;  // ISO 8859-1: ASCII in GL, its right half in GR
  size_t width = 1;    // else: the bytes of one character of that other set
};

// The bytes of one character of a set of 94^N characters whose final byte is f.
size_t multibyte_width(unsigned char f) { return f < 0x60 ? 2 : f < 0x70 ? 3 : 4; }

// Compound text starts with ISO 8859-1 in both halves; escape sequences designate other sets
// into either half, and extended segments (ESC % / and its length) or a UTF-8 segment
// (ESC % G .. ESC % @) hold text of other encodings. Each character of a set other than ISO
// 8859-1 is one ?. An escape sequence that is cut off or malformed is an ESC as any other.
void decode_compound_text(std::string_view s, std::vector<char32_t>& out) {
  graphic_set gl, gr;
  bool utf8_segment = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = byte_at(s, i);
    if (b == 0x1b) {
      size_t j = i + 1;
      while (j < s.size() && in_range(byte_at(s, j), 0x20, 0x2f)) j++;
      if (j >= s.size() || !in_range(byte_at(s, j), 0x30, 0x7e)) {
        out.push_back(b);
        i++;
        continue;
      }
      std::string_view intermediate = s.substr(i + 1, j - i - 1);
      unsigned char f = byte_at(s, j);
      i = j + 1;
      if (intermediate == "%/" && in_range(f, '0', '4')) {
        size_t length = 0;
        if (s.size() - i >= 2)
          length = (byte_at(s, i) & 0x7fU) * 128U + (byte_at(s, i + 1) & 0x7fU);
        i = s.size() - i < 2 + length ? s.size() : i + 2 + length;
        out.push_back(unknown);
      } else if (intermediate == "%") {
        utf8_segment = f == 'G';
        if (f != 'G' && f != '@') out.push_back(unknown);
      } else if (intermediate == "(") {
        gl = {f == 'B', 1};
      } else if (intermediate == ")") {
        gr = {false, 1};
      } else if (intermediate == "-") {
        gr = {f == 'A', 1};
      } else if (intermediate == "$(" || intermediate == "$") {
        gl = {false, multibyte_width(f)};
      } else if (intermediate == "$)") {
        gr = {false, multibyte_width(f)};
      } else {
        out.push_back(unknown);
      }
      continue;
    }
    if (utf8_segment && b > 0x20 && b != 0x7f) {
      char32_t c = 0;
      size_t length = decode_utf8_at(s, i, &c);
      out.push_back(unknown);
      i += length ? length : 1;
    } else if (b == 0x9b) {  // CSI: the direction of the text that follows
      for (i++; i < s.size() && in_range(byte_at(s, i), 0x20, 0x3f); i++) {
      }
      if (i < s.size() && in_range(byte_at(s, i), 0x40, 0x7e)) i++;
      out.push_back(unknown);
    } else if (b <= 0x20 || b == 0x7f || in_range(b, 0x80, 0x9f)) {  // a blank or a control
      out.push_back(b);
      i++;
    } else {
      const graphic_set& set = b < 0x80 ? gl : gr;
      out.push_back(set.latin1 ? char32_t{b} : unknown);
      i += set.latin1 ? 1 : set.width;
    }
  }
}

// The marks that make a terminal reorder the text around them.
bool reorders(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string shown(const std::vector<char32_t>& characters) {
  std::string out;
  mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (char32_t c : characters) {
    if (c < 0x20 || c == 0x7f) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else if (c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == unknown || c < 0xa0 || reorders(c) || !iswprint(static_cast<wint_t>(c))) {
      out += '?';
    } else if (size_t n = wcrtomb(bytes, static_cast<wchar_t>(c), &state);
               n == static_cast<size_t>(-1)) {
      out += '?';
      state = mbstate_t{};
    } else {
      out.append(bytes, n);
    }
  }
  // back to the initial shift state, in a locale whose encoding has shift states
  if (size_t n = wcrtomb(bytes, L'\0', &state); n != static_cast<size_t>(-1) && n > 1)
    out.append(bytes, n - 1);
  return out;
}

}  // namespace

std::string shown_title(std::string_view bytes, title_encoding encoding) {
  std::vector<char32_t> characters;
  characters.reserve(bytes.size());
  switch (encoding) {
    case title_encoding::latin1:
      for (char b : bytes) characters.push_back(static_cast<unsigned char>(b));
      break;
    case title_encoding::utf8:
      decode_utf8(bytes, characters);
      break;
    case title_encoding::compound_text:
      decode_compound_text(bytes, characters);
      break;
  }
  return shown(characters);
}
