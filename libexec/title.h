// A window's title as a terminal may show it: decoded from the encoding its property names and
// written in the locale of the caller (setlocale), with nothing in it that the terminal would
// act on.
#pragma once

#include <string>
#include <string_view>

enum class title_encoding {
  latin1,         // STRING: ISO 8859-1
  utf8,           // UTF8_STRING
  compound_text,  // COMPOUND_TEXT: ISO 2022 designations; only its ISO 8859-1 text is read
};

// The bytes of a title, shown: each C0 control and DEL as ^ and a letter (ESC as ^[, a newline
// as ^J, DEL as ^?); a C1 control, a byte that is no character of the encoding, a character of
// another set than ISO 8859-1 in compound text, a mark that reorders text (U+061C, U+200E,
// U+200F, U+202A..U+202E, U+2066..U+2069) and whatever the locale cannot print or encode, as ?.
// The result never holds a tab or a newline.
std::string shown_title(std::string_view bytes, title_encoding encoding);
