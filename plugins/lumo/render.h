// Texts of the rendered GeoNetworking values. Pure functions, no host state.
//
// The texts are put together with std::to_chars, a fraction of what formatting them costs, for
// the decoders to hand to the host only when the tree is shown.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

constexpr std::size_t kRenderTextSize = 96;

// A 1/10 micro-degree value as degrees, minutes and seconds rounded once to hundredths of a
// second, the text of "%02d°%02d'%02.2f\"%c (%d)".
void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative);
// Speed word (PAI bit ignored, 15-bit two's complement in 0.01 m/s): "%.2f m/s | %.2f km/h (%d)".
std::int32_t speed_value(std::uint16_t word);
void render_speed(char *out, std::size_t size, std::uint16_t word);
// Heading in 0.1 degree, shown modulo a full circle: "%.1f° (%d)".
void render_heading(char *out, std::size_t size, std::uint16_t raw);

// Distances in metres, angles in degrees and elevations in metres: "%d m (%d)", "%d° (%d)"
// and "%d meter(s)".
void render_distance(char *out, std::size_t size, std::uint16_t raw);
void render_angle(char *out, std::size_t size, std::uint16_t raw);
void render_elevation(char *out, std::size_t size, std::uint16_t raw);

// A LUMO address, its 8 bytes as on the wire, as the packet list and the filters write it:
// assignment, station type and country code as numbers, then the link-layer address in
// hyphens, "0.5.0.0a-0b-0c-0d-0e-0f". The display filters of every host read that as one
// word (a link-layer address in colons behind a dot they cannot). Returns the text's length.
constexpr std::size_t kStationAddressTextSize = sizeof "1.31.1023.ff-ff-ff-ff-ff-ff";
std::size_t render_station_address(char *out, std::size_t size, const std::uint8_t *address);

}  // namespace lumo
