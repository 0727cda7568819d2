// Builders for GeoNetworking frames, shared by the tests of every layer above it.
#pragma once

#include "harness.h"

namespace its::test::gn {

constexpr uint16_t kEthertype = 0x8947;

enum HeaderType : uint8_t { kAny = 0, kBeacon = 1, kGeoUnicast = 2, kGeoAnycast = 3, kGeoBroadcast = 4, kTsb = 5, kLs = 6 };
enum NextHeader : uint8_t { kNhAny = 0, kKestA = 1, kKestB = 2, kIpv6 = 3 };

// Basic header: version 0, next header (1 common, 2 secured), lifetime byte, router hop limit.
inline Bytes basic_header(uint8_t next_header = 1, uint8_t lifetime = 0x1a, uint8_t hop_limit = 1) {
  return Bytes{static_cast<uint8_t>(next_header & 0x0f), 0x00, lifetime, hop_limit};
}

inline Bytes common_header(uint8_t next_header, uint8_t type, uint8_t subtype, uint16_t payload_length,
                           uint8_t traffic_class = 0x00, uint8_t flags = 0x80, uint8_t max_hop_limit = 1) {
  Bytes b;
  b.u8(static_cast<uint8_t>(next_header << 4)).u8(static_cast<uint8_t>(type << 4 | (subtype & 0x0f)));
  b.u8(traffic_class).u8(flags).u16(payload_length).u8(max_hop_limit).u8(0);
  return b;
}

struct Address {
  bool manual = false;
  uint8_t station_type = 5;
  uint16_t country = 0;
  uint8_t mac[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
};

inline Bytes address(const Address& a = {}) {
  Bytes b;
  b.u16(static_cast<uint16_t>((a.manual ? 0x8000 : 0) | (a.station_type & 0x1f) << 10 | (a.country & 0x3ff)));
  for (uint8_t m : a.mac) b.u8(m);
  return b;
}

struct Position {
  Address addr;
  uint32_t timestamp = 1234;
  int32_t latitude = 488566000;
  int32_t longitude = 23456789;
  uint16_t speed_word = 0x0bb8;  // PAI bit 0x8000 included
  uint16_t heading = 900;
};

// The default position vector of `station` moved to a latitude and longitude.
inline Position at(const Address& station, int32_t latitude, int32_t longitude) {
  Position p;
  p.addr = station;
  p.latitude = latitude;
  p.longitude = longitude;
  return p;
}

inline Bytes long_position_vector(const Position& p = {}) {
  Bytes b = address(p.addr);
  b.u32(p.timestamp).i32(p.latitude).i32(p.longitude).u16(p.speed_word).u16(p.heading);
  return b;
}

inline Bytes short_position_vector(const Position& p = {}) {
  Bytes b = address(p.addr);
  b.u32(p.timestamp).i32(p.latitude).i32(p.longitude);
  return b;
}

inline Bytes sequenced_source(uint16_t sequence = 7, const Position& p = {}) {
  Bytes b;
  b.u16(sequence).u16(0).append(long_position_vector(p));
  return b;
}

struct Area {
  int32_t latitude = -5000000;
  int32_t longitude = -1234567890;
  uint16_t a = 500, b = 20, angle = 45;
};

inline Bytes geo_area(const Area& a = {}) {
  Bytes b;
  b.i32(a.latitude).i32(a.longitude).u16(a.a).u16(a.b).u16(a.angle).u16(0);
  return b;
}

// The packet-type header that belongs to a type and subtype, with default contents.
inline Bytes packet_type_header(uint8_t type, uint8_t subtype) {
  switch (type) {
    case kBeacon:
      return long_position_vector();
    case kGeoUnicast:
      return sequenced_source().append(short_position_vector());
    case kGeoAnycast:
    case kGeoBroadcast:
      return sequenced_source().append(geo_area());
    case kTsb:
      if (subtype == 0) return long_position_vector().zeros(4);
      if (subtype == 1) return sequenced_source();
      return {};
    case kLs:
      if (subtype == 0) return sequenced_source().append(address({true, 15, 0x123, {1, 2, 3, 4, 5, 6}}));
      if (subtype == 1) return sequenced_source().append(short_position_vector());
      return sequenced_source();
    default:
      return {};
  }
}

// Common header + packet-type header + payload: what follows the basic header (or what a
// secured packet carries). payload_length defaults to the payload's size.
inline Bytes packet(uint8_t next_header, uint8_t type, uint8_t subtype, const Bytes& payload, int payload_length = -1) {
  const auto pl = static_cast<uint16_t>(payload_length < 0 ? payload.size() : static_cast<size_t>(payload_length));
  return common_header(next_header, type, subtype, pl).append(packet_type_header(type, subtype)).append(payload);
}

// Ethernet frame of an unsecured GeoNetworking packet (common header onwards) behind a basic
// header with that lifetime byte and remaining hop limit.
inline Bytes frame_with_hops(const Bytes& packet, uint8_t lifetime = 0x1a, uint8_t hop_limit = 1) {
  return ethernet(kEthertype, basic_header(1, lifetime, hop_limit).append(packet));
}

// Ethernet frame of an unsecured GeoNetworking packet.
inline Bytes frame(uint8_t next_header, uint8_t type, uint8_t subtype, const Bytes& payload, int payload_length = -1) {
  return ethernet(kEthertype, basic_header(1).append(packet(next_header, type, subtype, payload, payload_length)));
}

// Transport header of kind B (destination port and its info) in front of a message.
inline Bytes kest_b(uint16_t port, const Bytes& message, uint16_t port_info = 0) {
  return Bytes().u16(port).u16(port_info).append(message);
}

// Unsecured TSB single-hop frame carrying a transport header of kind B and a message.
inline Bytes tsb_kest_b(uint16_t port, const Bytes& message, uint16_t port_info = 0) {
  return frame(kKestB, kTsb, 0, kest_b(port, message, port_info));
}

// A beacon: a source position vector and nothing behind it.
inline Bytes beacon(const Position& p) {
  return ethernet(kEthertype, basic_header(1).append(common_header(kNhAny, kBeacon, 0, 0)).append(long_position_vector(p)));
}

}  // namespace its::test::gn
