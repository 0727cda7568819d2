#include "lumo/security/time_text.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace lumo::security {
namespace {

constexpr std::size_t kDateSize = 64;

// "%Y-%m-%d %H:%M:%S" of a Unix time in UTC. The whole 64-bit range of both counts fits
// the calendar of a 64-bit time_t, so dates after 2038 and 2106 come out as they are.
void format_utc(char *out, std::size_t size, std::int64_t unix_time) {
  static_assert(sizeof(std::time_t) >= 8, "the time formats need a 64-bit time_t");
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr || std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &parts) == 0) {
    std::snprintf(out, size, "(out of range)");
  }
}

}  // namespace

void format_time64(char *out, std::size_t size, std::uint64_t microseconds) {
  const std::uint64_t seconds = microseconds / 1000000;
  const auto fraction = static_cast<unsigned>(microseconds % 1000000);
  char date[kDateSize];
  format_utc(date, sizeof date, static_cast<std::int64_t>(seconds) + kTimeEpoch2004);
  std::snprintf(out, size, "Generation Time: %19s.%06u (%" PRIu64 ")", date, fraction, microseconds);
}

void format_time32(char *out, std::size_t size, std::uint32_t seconds) {
  char date[kDateSize];
  format_utc(date, sizeof date, static_cast<std::int64_t>(seconds) + kTimeEpoch2004);
  std::snprintf(out, size, "Time: %19s (%" PRIu32 ")", date, seconds);
}

}  // namespace lumo::security
