// Texts of the rendered GeoNetworking values. Pure functions, no host state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

constexpr std::size_t kRenderTextSize = 96;

// "%02d°%02d'%02.2f\"%c (%d)" of a 1/10 micro-degree value, rounded to hundredths of a second.
void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative);
// Speed word (PAI bit ignored, 15-bit two's complement in 0.01 m/s).
std::int32_t speed_value(std::uint16_t word);
void render_speed(char *out, std::size_t size, std::uint16_t word);
void render_heading(char *out, std::size_t size, std::uint16_t raw);
void render_distance(char *out, std::size_t size, std::uint16_t raw);
void render_angle(char *out, std::size_t size, std::uint16_t raw);
void render_elevation(char *out, std::size_t size, std::uint16_t raw);

}  // namespace lumo
