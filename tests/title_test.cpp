// The titles that quelt's completions show (libexec/title.cpp): every encoding a
// window's name comes in, shown in a UTF-8 locale, in the C locale (ASCII) and in an ISO 8859-1
// one, which the test compiles into a folder of its own (glibc reads it through LOCPATH).
#include "title.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "process.h"
#include "tempdir.h"

namespace {

using enum title_encoding;

// One row of the table: a window name's bytes as they arrive in `encoding`, and the text expected
// in each of three locales. The strings carry their own length, so a name may hold a NUL, but only
// if its literal has the s suffix; without it the string would end at the NUL.
struct title_case {
  const char* what;
  title_encoding encoding;
  std::string bytes;
  std::string utf8;    // shown in C.UTF-8
  std::string ascii;   // in C
  std::string latin1;  // in en_US.ISO-8859-1
};

// Which of a case's columns a locale shows.
using shown_in = std::string title_case::*;

using namespace std::string_literals;

// Literals are split after some \x escapes because an escape takes every hex digit that follows:
// "\x9b2J" would read as \x9b2. An extended segment's two length bytes count in base 128 with the
// high bit set: \x80\x8c is 0 * 128 + 12, the 10 letters of iso8859-15, \x02 and one \xa4;
// \x81\x8c is 128 + 12 = 140, hence 129 bytes of \xa4. In the expected columns, a character the
// locale lacks costs one ?, whereas invalid UTF-8 costs one per byte.
const title_case cases[] = {
    {"plain ASCII", utf8, "firefox - page.html", "firefox - page.html", "firefox - page.html",
     "firefox - page.html"},
    {"empty", latin1, "", "", "", ""},
    {"STRING is ISO 8859-1", latin1, "caf\xe9", "café", "caf?", "caf\xe9"},
    {"UTF8_STRING", utf8, "r\xc3\xa9sum\xc3\xa9 \xce\xb1\xce\xb2", "résumé αβ", "r?sum? ??",
     "r\xe9sum\xe9 ??"},
    {"C0 controls and DEL as ^X", utf8, "a\tb\nc\x1b]2;x\x07\x1b[2J\x7f\0e\x1f"s,
     "a^Ib^Jc^[]2;x^G^[[2J^?^@e^_", "a^Ib^Jc^[]2;x^G^[[2J^?^@e^_", "a^Ib^Jc^[]2;x^G^[[2J^?^@e^_"},
    {"C0 controls in STRING", latin1, "\r\x1b", "^M^[", "^M^[", "^M^["},
    {"a C1 control in STRING", latin1,
     "\x9b"
     "2J \x85",
     "?2J ?", "?2J ?", "?2J ?"},
    {"a C1 control in UTF-8", utf8,
     "\xc2\x9b"
     "2J",
     "?2J", "?2J", "?2J"},
    {"the marks that reorder text", utf8,
     "\xd8\x9c \xe2\x80\x8e \xe2\x80\x8f \xe2\x80\xaa \xe2\x80\xab \xe2\x80\xac \xe2\x80\xad "
     "\xe2\x80\xae \xe2\x81\xa6 \xe2\x81\xa7 \xe2\x81\xa8 \xe2\x81\xa9",
     "? ? ? ? ? ? ? ? ? ? ? ?", "? ? ? ? ? ? ? ? ? ? ? ?", "? ? ? ? ? ? ? ? ? ? ? ?"},
    {"beside them, characters that are printed", utf8, "\xe2\x80\xa9x\xe2\x80\xaf",
     "?x\xe2\x80\xaf", "?x?", "?x?"},
    {"invalid UTF-8, a ? per byte", utf8,
     "a\xff"
     "b\xc0\xaf"
     "c\xed\xa0\x80"
     "d\xf4\x90\x80\x80"
     "e\xe2\x80",
     "a?b??c???d????e??", "a?b??c???d????e??", "a?b??c???d????e??"},
    {"a stray continuation byte", utf8, "\x80x", "?x", "?x", "?x"},
    {"overlong forms, a ? per byte", utf8,
     "a\xe0\x80\xaf"
     "b\xe0\x9f\xbf"
     "c\xf0\x8f\xbf\xbf"
     "d",
     "a???b???c????d", "a???b???c????d", "a???b???c????d"},
    {"a first byte before one that continues nothing", utf8, "\xc3\xe9t\xe2\x80\xe9", "??t???",
     "??t???", "??t???"},
    {"COMPOUND_TEXT: ISO 8859-1, then Greek, then ISO 8859-1 again", compound_text,
     "caf\xe9 \x1b-F\xa0\xe1\xe2\xe3 \x1b-A\xe9", "café ???? é", "caf? ???? ?",
     "caf\xe9 ???? \xe9"},
    {"COMPOUND_TEXT: a set of 94 other characters in GL, then ASCII", compound_text,
     "\x1b(Jab\x1b(Bc", "??c", "??c", "??c"},
    {"COMPOUND_TEXT: a set of 94 other characters in GR", compound_text, "\x1b)I\xb1\xb2 x", "?? x",
     "?? x", "?? x"},
    {"COMPOUND_TEXT: a set of two-byte characters in GL, then ASCII", compound_text,
     "\x1b$(B\x30\x21\x30\x22\x1b(B ok", "?? ok", "?? ok", "?? ok"},
    {"COMPOUND_TEXT: two-byte characters in GR", compound_text, "\x1b$)A\xb0\xa1\xb0\xa2 !", "?? !",
     "?? !", "?? !"},
    {"COMPOUND_TEXT: an extended segment", compound_text, "a\x1b%/1\x80\x8ciso8859-15\x02\xa4 b",
     "a? b", "a? b", "a? b"},
    {"COMPOUND_TEXT: an extended segment of 140 bytes", compound_text,
     "a\x1b%/1\x81\x8ciso8859-15\x02"s + std::string(129, '\xa4') + " b", "a? b", "a? b", "a? b"},
    {"COMPOUND_TEXT: a UTF-8 segment", compound_text, "\x1b%G\xce\xb1\xce\xb2\x1b%@ok", "??ok",
     "??ok", "??ok"},
    {"COMPOUND_TEXT: a control in a UTF-8 segment", compound_text, "\x1b%G\xce\xb1\t\x1b%@ok",
     "?^Iok", "?^Iok", "?^Iok"},
    {"COMPOUND_TEXT: blanks in a UTF-8 segment", compound_text, "\x1b%G\xce\xb1 \xce\xb2 \x1b%@ok",
     "? ? ok", "? ? ok", "? ? ok"},
    {"COMPOUND_TEXT: the direction of the text", compound_text,
     "\x9b"
     "1]abc\x9b]",
     "?abc?", "?abc?", "?abc?"},
    {"COMPOUND_TEXT: controls, and an escape cut off", compound_text, "\x1b(B\x07x\n\x1b(",
     "^Gx^J^[(", "^Gx^J^[(", "^Gx^J^[("},
    {"COMPOUND_TEXT: an escape sequence it does not know", compound_text, "\x1b#5x", "?x", "?x",
     "?x"},
};

// The locale and LOCPATH belong to the whole process, so the compiled locale is made once for the
// suite, and each test that changes the locale sets it back to C.
class titles : public testing::Test {
 protected:
  // A failure here is said by every case (GoogleTest would report them skipped).
  static void SetUpTestSuite() {
    locales_ = std::make_unique<support::TempDir>();
    // The slash in the output path makes localedef write a folder there, not into the system's
    // locale archive. The folder's name is the one InLatin1 gives to setlocale.
    auto command = support::command(
        "/usr/bin/localedef", {"-i", "en_US", "-f", "ISO-8859-1", *locales_ / "en_US.ISO-8859-1"},
        {"LC_ALL=C"});
    command.timeout = std::chrono::seconds(60);  // a second or two, but minutes under an emulator
    auto r = support::run(command);
    // The fixed prefix keeps this text nonempty even when localedef printed nothing, and SetUp
    // takes nonempty as failure.
    if (!r.exited(0))
      localedefFailure_ =
          "localedef (package locales): " + std::string(r.timedOut ? "timed out; " : "") + r.out +
          r.err;
    setenv("LOCPATH", locales_->path().c_str(), 1);
  }
  // A fatal failure in SetUp keeps the test's body from running.
  void SetUp() override { ASSERT_EQ(localedefFailure_, ""); }
  static void TearDownTestSuite() {
    // The compiled locale is left before its folder goes.
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    locales_.reset();
  }

  // shown_title is not told the locale, so it has to be set around the calls. ASSERT_NE needs a
  // function returning void and leaves only this one.
  static void expect_shown(const char* locale, shown_in want) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
    // `want` picks the column: with &title_case::ascii, the row "STRING is ISO 8859-1" expects
    // "caf?". EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const auto& c : cases)
      EXPECT_EQ(shown_title(c.bytes, c.encoding), c.*want) << c.what << ", in " << locale;
    setlocale(LC_ALL, "C");
  }

  static std::unique_ptr<support::TempDir> locales_;
  // Empty as long as localedef has not failed.
  static std::string localedefFailure_;
};
std::unique_ptr<support::TempDir> titles::locales_;
std::string titles::localedefFailure_;

TEST_F(titles, InUtf8) { expect_shown("C.UTF-8", &title_case::utf8); }
TEST_F(titles, InAscii) { expect_shown("C", &title_case::ascii); }
TEST_F(titles, InLatin1) { expect_shown("en_US.ISO-8859-1", &title_case::latin1); }

// Whatever the bytes, a title stays on its line and in its field.
TEST_F(titles, NeverATabOrANewline) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (auto encoding : {latin1, utf8, compound_text}) {
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256. Appending char by char
    // keeps the NUL.
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    // For compound_text the tail puts a tab and a newline inside a UTF-8 segment, then again after
    // a two-byte set is selected, two states in which a decoder might pass them through.
    std::string shown = shown_title(all + "\x1b%G\t\n\x1b%@\x1b$(B\t\n", encoding);
    EXPECT_EQ(shown.find_first_of("\t\n"), std::string::npos) << shown;
  }
  setlocale(LC_ALL, "C");
}

}  // namespace
