/*
 * Checks the variable-length integer decoder and the two time formatters by direct calls. Tables
 * pair each input with the expected size and value or the exact text, and small helpers turn the
 * formatters' character buffers into strings to compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumo/security/time_text.h"
#include "lumo/security/var_length.h"

namespace {

using lumo::security::decode_var_length;

struct VarLengthCase {
  // The decoder gets only a pointer, so this must hold every byte that the first one announces.
  std::vector<std::uint8_t> bytes;
  // Bytes the encoding takes; 0 for first bytes from 0xF0 up, which yield no value.
  unsigned size;
  std::uint32_t value;
};

// The first byte's leading one bits count the bytes that follow, the rest is big-endian value:
// 0xC0 0x40 0x00 gives 0x4000, 16384.
TEST(VarLength, EverySizeAndTheZeroSizeForm) {
  const VarLengthCase cases[] = {
      {{0x00}, 1, 0},
      {{0x7F}, 1, 127},
      {{0x80, 0x80}, 2, 128},
      {{0x80, 0x05}, 2, 5},  // longer encoding of a small value
      {{0xBF, 0xFF}, 2, 16383},
      {{0xC0, 0x40, 0x00}, 3, 16384},
      {{0xDF, 0xFF, 0xFF}, 3, 2097151},
      {{0xE0, 0x20, 0x00, 0x00}, 4, 2097152},
      {{0xEF, 0xFF, 0xFF, 0xFF}, 4, 268435455},
      {{0xF0}, 0, 0},
      {{0xF7}, 0, 0},
      {{0xFF}, 0, 0},
  };
  for (const auto& c : cases) {
    // Widened to unsigned because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "first byte 0x" << std::hex << unsigned{c.bytes[0]});
    const auto decoded = decode_var_length(c.bytes.data());
    EXPECT_EQ(decoded.size, c.size);
    EXPECT_EQ(decoded.value, c.value);
  }
}

std::string time64(std::uint64_t count) {
  char text[lumo::security::kTimeTextSize];
  lumo::security::format_time64(text, sizeof text, count);
  return text;
}

std::string time32(std::uint32_t count) {
  char text[lumo::security::kTimeTextSize];
  lumo::security::format_time32(text, sizeof text, count);
  return text;
}

struct TimeCase {
  std::uint64_t count;
  const char* text;
};

// Counts are microseconds since 2004, which starts 1072915200 s after 1970: 1074568447 s more
// reach 2^31 - 1, and 3222052096 s reach 2^32.
TEST(TimeText, Time64AcrossTheEpochsOf2004And2038And2106) {
  const TimeCase cases[] = {
      {0, "Generation Time: 2004-01-01 00:00:00.000000 (0)"},
      {353203200123456, "Generation Time: 2015-03-12 00:00:00.123456 (353203200123456)"},
      {1074568447999999, "Generation Time: 2038-01-19 03:14:07.999999 (1074568447999999)"},
      // One microsecond later used to wrap to 1970.
      {1074568448000000, "Generation Time: 2038-01-19 03:14:08.000000 (1074568448000000)"},
      {3222052096000000, "Generation Time: 2106-02-07 06:28:16.000000 (3222052096000000)"},
      // Counts of 2^63 and more are unsigned, not negative.
      {UINT64_MAX, "Generation Time: 586558-01-18 08:01:49.551615 (18446744073709551615)"},
  };
  for (const auto& c : cases) EXPECT_EQ(time64(c.count), c.text);
}

// Here the count fits 32 bits but its sum with the 1970 offset may not: 4294967295 + 1072915200 =
// 5367882495.
TEST(TimeText, Time32AcrossTheEpochsOf2004And2038And2106) {
  const TimeCase cases[] = {
      {0, "Time: 2004-01-01 00:00:00 (0)"},
      {1074568447, "Time: 2038-01-19 03:14:07 (1074568447)"},
      {1074568448, "Time: 2038-01-19 03:14:08 (1074568448)"},
      {2147483648, "Time: 2072-01-19 03:14:08 (2147483648)"},
      {3222052095, "Time: 2106-02-07 06:28:15 (3222052095)"},
      // Used to wrap to 1970.
      {3222052096, "Time: 2106-02-07 06:28:16 (3222052096)"},
      // Used to show 2003-12-31 23:59:59 (-1).
      {4294967295, "Time: 2140-02-07 06:28:15 (4294967295)"},
  };
  // The cast loses nothing, as the largest count in the table is 2^32 - 1.
  for (const auto& c : cases) EXPECT_EQ(time32(static_cast<std::uint32_t>(c.count)), c.text);
}

}  // namespace
