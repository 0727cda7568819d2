// Texts of the envelope's two time formats, both counted from 2004-01-01 00:00:00 UTC.
// Pure functions, no host state.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>

namespace lumo::security {

constexpr std::size_t kTimeTextSize = 128;
// Unix time of 2004-01-01 00:00:00 UTC.
constexpr std::int64_t kTimeEpoch2004 = 1072915200;

constexpr std::size_t kDateSize = 64;

// "%Y-%m-%d %H:%M:%S" of a count of seconds since the epoch of both formats.
void format_date(char *out, std::size_t size, std::uint64_t seconds);

// Time64, microseconds: the date of its seconds, the fraction and the count.
#define LUMO_TIME64_FORMAT "Generation Time: %19s.%06u (%" PRIu64 ")"
void format_time64(char *out, std::size_t size, std::uint64_t microseconds);
// Time32, seconds: the date and the count.
#define LUMO_TIME32_FORMAT "Time: %19s (%" PRIu32 ")"
void format_time32(char *out, std::size_t size, std::uint32_t seconds);

}  // namespace lumo::security
