/*
 * Checks the text that the lumo render functions write for coordinates, speed, heading, distance,
 * angle and elevation. Each test feeds raw integers through text_of, which hands the renderer a
 * fixed-size buffer and returns the result as a string to compare. The tables lean on edges:
 * rounding carries, sign bits, wrap-around and the limits of the integer types. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <string>

#include "render.h"

namespace {

template <typename Render, typename... Args>
std::string text_of(Render render, Args... args) {
  // The buffer starts uninitialised, so the return below relies on the renderer having written a
  // terminated string.
  char out[lumo::kRenderTextSize];
  render(out, sizeof out, args...);
  return out;
}

struct CoordinateCase {
  int32_t raw;
  const char *latitude;
  const char *longitude;
};

TEST(Render, CoordinatesShowDegreesMinutesSecondsAndHemisphere) {
  // Raw values are ten-millionths of a degree: 488566000 is 48.8566, the fraction gives 51.396
  // minutes, and .396 gives 23.76 seconds. The hemisphere follows the raw sign, so -1 is S or W
  // even though its digits round to zero.
  const CoordinateCase cases[] = {
      {488566000, "48\u00b051'23.76\"N (488566000)", "48\u00b051'23.76\"E (488566000)"},
      {-1234567890, "123\u00b027'24.44\"S (-1234567890)", "123\u00b027'24.44\"W (-1234567890)"},
      {23456789, "02\u00b020'44.44\"N (23456789)", "02\u00b020'44.44\"E (23456789)"},
      {-5000000, "00\u00b030'0.00\"S (-5000000)", "00\u00b030'0.00\"W (-5000000)"},
      {0, "00\u00b000'0.00\"N (0)", "00\u00b000'0.00\"E (0)"},
      {-1, "00\u00b000'0.00\"S (-1)", "00\u00b000'0.00\"W (-1)"},
      // Seconds that round up to 60 carry into the minutes, and minutes into the degrees.
      {599999999, "60\u00b000'0.00\"N (599999999)", "60\u00b000'0.00\"E (599999999)"},
      {-9999999, "01\u00b000'0.00\"S (-9999999)", "01\u00b000'0.00\"W (-9999999)"},
      {-5999999, "00\u00b036'0.00\"S (-5999999)", "00\u00b036'0.00\"W (-5999999)"},
      {1799999999, "180\u00b000'0.00\"N (1799999999)", "180\u00b000'0.00\"E (1799999999)"},
      // Just below the carry: 59.99 seconds stay.
      {599999972, "59\u00b059'59.99\"N (599999972)", "59\u00b059'59.99\"E (599999972)"},
      // Beyond the geographic range: same arithmetic, no complaint.
      {1800000000, "180\u00b000'0.00\"N (1800000000)", "180\u00b000'0.00\"E (1800000000)"},
      {INT32_MIN, "214\u00b044'54.11\"S (-2147483648)", "214\u00b044'54.11\"W (-2147483648)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text_of(lumo::render_coordinate, c.raw, 'N', 'S'), c.latitude) << c.raw;
    EXPECT_EQ(text_of(lumo::render_coordinate, c.raw, 'E', 'W'), c.longitude) << c.raw;
  }
}

// The top bit is dropped and bit 14 is the sign: 0x8bb8 reads as 0x0bb8, 3000, while 0x4000
// becomes 16384 - 32768 = -16384.
TEST(Render, SpeedIgnoresPaiAndSignExtendsFifteenBits) {
  const struct {
    uint16_t word;
    const char *text;
    int32_t value;
  } cases[] = {
      {0x0bb8, "30.00 m/s | 108.00 km/h (3000)", 3000},
      {0x8bb8, "30.00 m/s | 108.00 km/h (3000)", 3000},
      {0x056d, "13.89 m/s | 50.00 km/h (1389)", 1389},
      {0x3fff, "163.83 m/s | 589.79 km/h (16383)", 16383},
      {0x4000, "-163.84 m/s | -589.82 km/h (-16384)", -16384},
      {0x7fff, "-0.01 m/s | -0.04 km/h (-1)", -1},
      {0xffff, "-0.01 m/s | -0.04 km/h (-1)", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text_of(lumo::render_speed, c.word), c.text) << c.word;
    EXPECT_EQ(lumo::speed_value(c.word), c.value) << c.word;
  }
}

// Tenths of a degree modulo 3600: 65535 - 18 * 3600 = 735, shown as 73.5, with the unreduced raw
// value in parentheses.
TEST(Render, HeadingWrapsAtFullCircle) {
  const struct {
    uint16_t raw;
    const char *text;
  } cases[] = {
      {900, "90.0\u00b0 (900)"},   {3599, "359.9\u00b0 (3599)"},  {3600, "0.0\u00b0 (3600)"},
      {3601, "0.1\u00b0 (3601)"},  {65535, "73.5\u00b0 (65535)"}, {0, "0.0\u00b0 (0)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text_of(lumo::render_heading, c.raw), c.text) << c.raw;
  }
}

TEST(Render, DistanceAngleAndElevation) {
  EXPECT_EQ(text_of(lumo::render_distance, uint16_t{500}), "500 m (500)");
  EXPECT_EQ(text_of(lumo::render_distance, uint16_t{65535}), "65535 m (65535)");
  EXPECT_EQ(text_of(lumo::render_angle, uint16_t{45}), "45\u00b0 (45)");
  EXPECT_EQ(text_of(lumo::render_elevation, uint16_t{0x0102}), "258 meter(s)");
  EXPECT_EQ(text_of(lumo::render_elevation, uint16_t{65535}), "65535 meter(s)");
}

}  // namespace
