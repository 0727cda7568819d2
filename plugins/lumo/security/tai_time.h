// The capture time on the scale of the envelope's times: microseconds since
// 2004-01-01 00:00:00 TAI, the leap seconds since that date included.
#pragma once

#include <array>
#include <cstdint>

namespace lumo::security {

// Unix time of 2004-01-01 00:00:00 UTC.
constexpr std::int64_t kUnixTimeOf2004 = 1072915200;

// Unix times from which one more leap second lies between 2004 and the time (each is the
// first second after an inserted leap second).
constexpr std::array<std::int64_t, 5> kLeapSecondsSince2004{
    1136073600,  // 2006-01-01
    1230768000,  // 2009-01-01
    1341100800,  // 2012-07-01
    1435708800,  // 2015-07-01
    1483228800,  // 2017-01-01
};

// Microseconds since 2004 TAI of a Unix time in seconds and nanoseconds; 0 before 2004.
constexpr std::uint64_t tai_microseconds_since_2004(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
  if (unix_seconds < kUnixTimeOf2004) return 0;
  std::int64_t seconds = unix_seconds - kUnixTimeOf2004;
  for (const std::int64_t leap : kLeapSecondsSince2004) {
    if (unix_seconds >= leap) ++seconds;
  }
  return static_cast<std::uint64_t>(seconds) * 1000000u + nanoseconds / 1000u;
}

}  // namespace lumo::security
