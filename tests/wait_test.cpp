// morvane's wait as the sleep it asks for, with 64-bit seconds and with the 32-bit ones of i386
// (where the suite's end-to-end cases cannot show the other): the whole program is compiled in,
// its main renamed, for its conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#define main morvaneMain
#include "wallpaper.cpp"  // NOLINT(bugprone-suspicious-include): the program, for its conversion
#undef main

namespace {

template <typename Seconds>
struct Sleep {
  Seconds tv_sec;
  int32_t tv_nsec;
  bool operator==(const Sleep&) const = default;
  friend void PrintTo(const Sleep& s, std::ostream* os) {
    *os << s.tv_sec << " s " << s.tv_nsec << " ns";
  }
};

using Sleep64 = Sleep<int64_t>;
using Sleep32 = Sleep<int32_t>;

TEST(morvaneWait, TheSleepAskedForSaturatesAtWhatItsSecondsHold) {
  constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
  constexpr int32_t max32 = std::numeric_limits<int32_t>::max();
  const Sleep32 longest32{max32, 999'999'999};
  const struct {
    int64_t seconds;
    Sleep64 in64;
    Sleep32 in32;
  } cases[] = {
      {1, {1, 0}, {1, 0}},
      {max32, {max32, 0}, {max32, 0}},
      {int64_t{max32} + 1, {int64_t{max32} + 1, 0}, longest32},
      {(int64_t{1} << 32) + 1, {(int64_t{1} << 32) + 1, 0}, longest32},  // not a second
      {9'223'372'036,
       {9'223'372'036, 0},
       longest32},  // the most whole seconds in 64-bit nanoseconds
      {9'223'372'037, {9'223'372'036, 854'775'807}, longest32},
      {max64, {9'223'372'036, 854'775'807}, longest32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(sleepTime<Sleep64>(c.seconds), c.in64);
    EXPECT_EQ(sleepTime<Sleep32>(c.seconds), c.in32);
  }
}

}  // namespace
