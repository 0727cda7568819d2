#include "lumo/security/time_text.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace lumo::security {

// The whole 64-bit range of both counts fits the calendar of a 64-bit time_t, so dates after
// 2038 and 2106 come out as they are.
void format_date(char *out, std::size_t size, std::uint64_t seconds) {
  static_assert(sizeof(std::time_t) >= 8, "the time formats need a 64-bit time_t");
  const std::time_t t = static_cast<std::time_t>(static_cast<std::int64_t>(seconds) + kTimeEpoch2004);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr || std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &parts) == 0) {
    std::snprintf(out, size, "(out of range)");
  }
}

void format_time64(char *out, std::size_t size, std::uint64_t microseconds) {
  char date[kDateSize];
  format_date(date, sizeof date, microseconds / 1000000);
  std::snprintf(out, size, LUMO_TIME64_FORMAT, date, static_cast<unsigned>(microseconds % 1000000), microseconds);
}

void format_time32(char *out, std::size_t size, std::uint32_t seconds) {
  char date[kDateSize];
  format_date(date, sizeof date, seconds);
  std::snprintf(out, size, LUMO_TIME32_FORMAT, date, seconds);
}

}  // namespace lumo::security
