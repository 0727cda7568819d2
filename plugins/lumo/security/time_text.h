// Texts of the envelope's two time formats, both counted from 2004-01-01 00:00:00 UTC.
// Pure functions, no host state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo::security {

constexpr std::size_t kTimeTextSize = 128;
// Unix time of 2004-01-01 00:00:00 UTC.
constexpr std::int64_t kTimeEpoch2004 = 1072915200;

// Time64, microseconds: "Generation Time: %19s.%06d (%llu)".
void format_time64(char *out, std::size_t size, std::uint64_t microseconds);
// Time32, seconds: "Time: %19s (%u)".
void format_time32(char *out, std::size_t size, std::uint32_t seconds);

}  // namespace lumo::security
