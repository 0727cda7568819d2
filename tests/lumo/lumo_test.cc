// GeoNetworking in the real host: entry, basic and common headers, packet-type headers,
// position vectors, payload hand-off, preferences and registration.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "gn_builder.h"
#include "harness.h"
#include "pref_steps.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

// Expected offsets below count from the start of the captured frame, so each is built on this
// constant. It is an int because EXPECT_FIELD_AT compares positions and the truncation tests
// subtract it from a byte count.
constexpr int kEth = 14;  // Ethernet header in front of every frame
// 14 + 4 = 18: the 4 bytes between are the basic header. The packet-type header then starts at kCh
// + 8, since the common header takes 8 bytes.
constexpr int kCh = kEth + 4;  // where the common header starts

Run lumo_only() { return Run{{"lumo"}, {}, {}}; }
// Adds the plugin behind the nhprobe fields, through which the Dispatch tests see what a transport
// dissector is given. Runs that expect the payload as raw data use lumo_only() instead.
Run lumo_with_probe() { return Run{{"lumo"}, {}, {NH_PROBE_PLUGIN}}; }

// The raw-bytes item of the host's "data" dissector (its protocol node carries no position).
const Field* raw_data(const Frame& f) { return f.find("data.data"); }

// Climbs from the field's parent to the root, so a field does not count as inside itself. A null
// field gives false, which lets callers pass the result of a failed find() directly.
bool inside(const Field* field, std::string_view ancestor) {
  for (const Field* p = field ? field->parent : nullptr; p; p = p->parent) {
    if (p->name == ancestor) return true;
  }
  return false;
}

// A read beyond the captured bytes ended the dissection (as opposed to an expert note of the
// malformed group, which also carries the host's malformed mark).
bool bounds_exception(const Frame& f) { return f.info.find("[Malformed Packet]") != std::string::npos; }

// The bytes count up from 0xa0, so 3 bytes are a0 a1 a2. The first nibble is 10, which is why a
// payload made here can never pass for an IPv6 header. The value would wrap to 0 after 96 bytes;
// the longest payload in this suite is 40.
Bytes payload_of(size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.u8(static_cast<uint8_t>(0xa0 + i));
  return b;
}

// ---------------------------------------------------------------- entry and basic header

const Decoded& entry_frames() {
  // Decoded once, on first use, and shared by the Entry tests, which look frames up by these
  // names. The bytes given are what follows the Ethernet header: version and next header in one
  // byte, then reserved, lifetime and hop limit. So 00 07 1a 05 is version 0, next header 0,
  // reserved 7, lifetime byte 0x1a and hop limit 5.
  static const Decoded d = decode_named(
      {
          {"3 bytes", ethernet(kEthertype, Bytes{0x01, 0x00, 0x1a})},
          {"version 1", ethernet(kEthertype, Bytes{0x11, 0x00, 0x1a, 0x01})},
          {"version 2", ethernet(kEthertype, Bytes{0x21, 0x00, 0x1a, 0x01, 0x00})},
          {"any", ethernet(kEthertype, Bytes{0x00, 0x07, 0x1a, 0x05})},
          {"next header 3", ethernet(kEthertype, Bytes{0x03, 0x00, 0xff, 0x01})},
          {"common, 3 bytes behind", ethernet(kEthertype, Bytes{0x01, 0x00, 0x03, 0x01, 0x00, 0x50, 0x00})},
          {"next header 15", ethernet(kEthertype, Bytes{0x0f, 0x00, 0x00, 0x01})},
          {"any, 3 bytes behind", ethernet(kEthertype, Bytes{0x00, 0x00, 0x1a, 0x01, 0xc0, 0xc1, 0xc2})},
          {"next header 5, 2 bytes behind", ethernet(kEthertype, Bytes{0x05, 0x00, 0x1a, 0x01, 0xc0, 0xc1})},
      },
      lumo_only());
  return d;
}

// Three bytes cannot hold the 4-byte basic header. The frame must be declined before anything is
// read or written to the columns, hence the check of the protocol column with and without a tree,
// and that no malformed mark appears.
TEST(Entry, TooShortIsNotGeoNetworking) {
  const Frame& f = entry_frames()["3 bytes"];
  ITS_TRACE_FRAME(f);
  EXPECT_NO_FIELD(f, "lumo");
  EXPECT_NE(f.protocol, "GeoNetworking");
  EXPECT_NE(f.protocol_no_tree, "GeoNetworking");
  EXPECT_FALSE(f.malformed());
}

// Other versions go to the host's own dissector (compared with the host alone in
// coexistence_test.cc).
TEST(Entry, OtherVersionsAreLeftToTheHost) {
  for (const char* version : {"version 1", "version 2"}) {
    const Frame& f = entry_frames()[version];
    ITS_TRACE_FRAME(f);
    EXPECT_NO_FIELD(f, "lumo");
    // The exact chain shows that gnw was called straight from the ethertype, with no lumo layer in
    // front of it.
    EXPECT_EQ(f.show("frame.protocols"), "eth:ethertype:gnw");
  }
}

// The basic header is taken whatever follows it: our columns and tree stay, and what
// follows shows as raw bytes inside the GeoNetworking item.
TEST(Entry, NextHeaderWithoutDecoderShowsBasicHeaderOnly) {
  // `rest` is the number of bytes behind the basic header. It sets both the length of the lumo
  // item, 4 + rest, and whether a raw data item is expected at all. With 3 bytes behind, lumo
  // covers 7 bytes from offset 14 and data.data covers 3 bytes from offset 18.
  const struct {
    const char* frame;
    const char* top;
    const char* info;
    int rest;
  } cases[] = {
      {"any", "GeoNetworking: Any", "Any", 0},
      {"next header 3", "GeoNetworking: Unknown (0x03)", "Unknown (0x03)", 0},
      {"next header 15", "GeoNetworking: Unknown (0x0f)", "Unknown (0x0f)", 0},
      {"any, 3 bytes behind", "GeoNetworking: Any", "Any", 3},
      {"next header 5, 2 bytes behind", "GeoNetworking: Unknown (0x05)", "Unknown (0x05)", 2},
      {"common, 3 bytes behind", "GeoNetworking: Common", "", 3},  // too short for the common header
  };
  for (const auto& c : cases) {
    const Frame& f = entry_frames()[c.frame];
    ITS_TRACE_FRAME(f);
    ASSERT_TRUE(has_field(f, "lumo"));
    EXPECT_COLUMNS(f, "GeoNetworking", c.info);
    EXPECT_EQ(f.find("lumo")->showname, c.top);
    EXPECT_FIELD_AT(f, "lumo", kEth, 4 + c.rest);
    EXPECT_FIELD_AT(f, "lumo.bh", kEth, 4);
    // Holds for next header 1 as well: with 3 bytes behind it the common header is not begun, so
    // not even an empty item for it may appear.
    EXPECT_NO_FIELD(f, "lumo.ch");
    if (c.rest > 0) {
      EXPECT_FIELD_AT(f, "data.data", kEth + 4, c.rest);
      EXPECT_TRUE(inside(raw_data(f), "lumo"));
    } else {
      EXPECT_EQ(raw_data(f), nullptr);
    }
    EXPECT_FALSE(f.malformed());
  }
  // These three values come from the frames' own bytes: 0x07 in the second byte, 0x05 in the
  // fourth, and the low nibble of 0x03 in the first.
  EXPECT_SHOWNAME(entry_frames()["any"], "lumo.reserved", "Reserved: 7");
  EXPECT_SHOWNAME(entry_frames()["any"], "lumo.hl", "Router Hop Limit: 5");
  EXPECT_SHOWNAME(entry_frames()["next header 3"], "lumo.bnh", ".... 0011 = Next Header: Unknown (3)");
}

// The upper six bits of the lifetime byte are the multiplier, the lower two select the base. 0x1a
// is 000110 10, so 6 times 10 s gives 60000 ms. 0xff is 63 with base 3, and 6300000 ms makes that
// base 100 s.
TEST(Entry, LifetimeIsMultiplierTimesBase) {
  EXPECT_SHOWNAME(entry_frames()["any"], "lumo.lt", "Lifetime 60000 ms");
  EXPECT_SHOWNAME(entry_frames()["any"], "lumo.lt.multiplier", "0001 10.. = Multiplier: 6");
  EXPECT_SHOWNAME(entry_frames()["any"], "lumo.lt.base", ".... ..10 = Base: 10 s (2)");
  EXPECT_SHOWNAME(entry_frames()["next header 3"], "lumo.lt", "Lifetime 6300000 ms");
  // The byte here is 0x03: multiplier 0 with the largest base still gives 0 ms. The next line has
  // 0x00, where the multiplier and the base are both zero.
  EXPECT_SHOWNAME(entry_frames()["common, 3 bytes behind"], "lumo.lt", "Lifetime 0 ms");
  EXPECT_SHOWNAME(entry_frames()["next header 15"], "lumo.lt", "Lifetime 0 ms");
}

// ---------------------------------------------------------------- packet types

struct TypeCase {
  // Doubles as the key into type_frames() and as the start of the generated names in the
  // truncation test, so it must be unique within kTypes.
  const char* name;
  uint8_t type, subtype;
  // Bytes of payload behind the headers. With 0 no raw data item is looked for, and no cut of the
  // frame can reach the payload.
  size_t payload;
  const char* info;           // Info column and the top item's parenthesis
  const char* item;           // the packet-type item, "" when there is none
  // Bytes covered by the packet-type item, counted from kCh + 8. Not used when `item` is empty.
  int item_size;
  // Includes the 8 bytes of the common header, so it is usually 8 + item_size: 52 for a
  // GeoBroadcast with its 44-byte item. A beacon has no item but still counts its 24-byte vector,
  // giving 32. For the unknown TSB subtype it is 8 although the item spans 28, because the payload
  // is taken to start right behind the common header.
  int header_length;          // from the common header to the payload
};

// The first row must stay a GeoBroadcast with 10 payload bytes and a header length of 52:
// CutInsideThePacketTypeHeaderReportsNoPayloadBytes uses kTypes[0] with those numbers. The unknown
// TSB row carries 30 bytes so that its 28-byte item lies within the frame.
const TypeCase kTypes[] = {
    {"gbc circle", kGeoBroadcast, 0, 10, "GeoBroadcast Circle", "lumo.gbc", 44, 52},
    {"gbc rectangle", kGeoBroadcast, 1, 3, "GeoBroadcast Rectangle", "lumo.gbc", 44, 52},
    {"gac ellipse", kGeoAnycast, 2, 3, "GeoAnycast Ellipse", "lumo.gac", 44, 52},
    {"gac unknown", kGeoAnycast, 5, 3, "GeoAnycast Unknown (0x05)", "lumo.gac", 44, 52},
    {"beacon", kBeacon, 0, 0, "Beacon", "", 0, 32},
    {"guc", kGeoUnicast, 0, 5, "GeoUnicast", "lumo.guc", 48, 56},
    {"tsb single", kTsb, 0, 6, "TSB Single Hop", "lumo.tsb", 28, 36},
    {"tsb multi", kTsb, 1, 6, "TSB Multi Hop", "lumo.tsb", 28, 36},
    {"tsb unknown", kTsb, 3, 30, "TSB Unknown (0x03)", "lumo.tsb", 28, 8},
    {"ls request", kLs, 0, 0, "LS Request", "lumo.ls", 36, 44},
    {"ls reply", kLs, 1, 2, "LS Reply", "lumo.ls", 48, 56},
    {"ls unknown", kLs, 7, 2, "LS Unknown (0x07)", "lumo.ls", 28, 36},
    {"any", kAny, 0, 4, "Any", "", 0, 8},
    {"type 9", 9, 4, 4, "Unknown (0x09)", "", 0, 8},
};

// Next header Any keeps transport dissectors out, so the payload shows as data.data and its offset
// tells where the headers were taken to end.
Bytes type_frame(const TypeCase& c) { return frame(kNhAny, c.type, c.subtype, payload_of(c.payload)); }

// Decodes every row of kTypes in one go, on first use. Tests pick their frame by the row's name,
// so renaming a row means changing those lookups too.
const Decoded& type_frames() {
  static const Decoded d = [] {
    NamedFrames frames;
    for (const auto& c : kTypes) frames.push_back({c.name, type_frame(c)});
    return decode_named(frames, lumo_only());
  }();
  return d;
}

TEST(PacketTypes, ColumnsTopItemAndHeaderExtent) {
  for (const TypeCase& c : kTypes) {
    const Frame& f = type_frames()[c.name];
    SCOPED_TRACE(c.name);
    ITS_TRACE_FRAME(f);
    EXPECT_COLUMNS(f, "GeoNetworking", c.info);
    EXPECT_EQ(f.find("lumo")->showname, std::string("GeoNetworking: Common (") + c.info + ")");
    EXPECT_FIELD_AT(f, "lumo.ch", kCh, 8);
    // Rows with an empty item string skip this block, since there is no packet-type item to find.
    if (*c.item) {
      EXPECT_FIELD_AT(f, c.item, kCh + 8, c.item_size);
      EXPECT_EQ(f.find(c.item)->parent->name, "lumo") << "packet-type item beside the common header";
    }
    if (c.payload > 0) {
      ASSERT_NE(raw_data(f), nullptr);
      // The position proves the header length: for "gbc circle" 18 + 52 = 70. For "tsb unknown" it
      // is 18 + 8 = 26, the same offset at which the lumo.tsb item begins.
      EXPECT_FIELD_AT(f, "data.data", kCh + c.header_length, static_cast<int>(c.payload));
      EXPECT_TRUE(inside(raw_data(f), "lumo")) << "raw payload inside the GeoNetworking item";
    }
    EXPECT_FALSE(f.malformed());
  }
}

// A beacon has no packet-type item to hold its vector, so the vector hangs directly under lumo, at
// the offset where the other types have their item.
TEST(PacketTypes, BeaconVectorStandsInTheLumoTree) {
  const Frame& f = type_frames()["beacon"];
  ITS_TRACE_FRAME(f);
  ASSERT_TRUE(has_field(f, "lumo.sopv"));
  EXPECT_EQ(f.find("lumo.sopv")->parent->name, "lumo");
  EXPECT_FIELD_AT(f, "lumo.sopv", kCh + 8, 24);
}

// Subtype 0 reads Circle, Unspecified, Single Hop or Request depending on the header type in the
// upper nibble of the same byte. All of these share the filter name lumo.hst. An unknown header
// type has no table, so its subtype 4 reads Unknown.
TEST(PacketTypes, SubtypeUsesTheTableOfItsHeaderType) {
  const struct {
    const char* frame;
    const char* showname;
  } cases[] = {
      {"gbc circle", ".... 0000 = Header Subtype: Circle (0)"},
      {"gac unknown", ".... 0101 = Header Subtype: Unknown (5)"},
      {"beacon", ".... 0000 = Header Subtype: Unspecified (0)"},
      {"tsb single", ".... 0000 = Header Subtype: Single Hop (0)"},
      {"tsb multi", ".... 0001 = Header Subtype: Multi Hop (1)"},
      {"ls request", ".... 0000 = Header Subtype: Request (0)"},
      {"ls reply", ".... 0001 = Header Subtype: Reply (1)"},
      {"type 9", ".... 0100 = Header Subtype: Unknown (4)"},
  };
  for (const auto& c : cases) {
    EXPECT_SHOWNAME(type_frames()[c.frame], "lumo.hst", c.showname);
  }
  EXPECT_SHOWNAME(type_frames()["type 9"], "lumo.ht", "1001 .... = Header Type: Unknown (9)");
}

// The 28-byte item is a 24-byte vector followed by 4 reserved bytes. There is no sequence number
// in front, so the vector starts at kCh + 8, not at kCh + 12 as in the sequenced types.
TEST(PacketTypes, TsbSingleHopHasVectorAndReserved) {
  const Frame& f = type_frames()["tsb single"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "lumo.sopv", kCh + 8, 24);
  EXPECT_FIELD_AT(f, "lumo.tsb.reserved", kCh + 32, 4);
  EXPECT_NO_FIELD(f, "lumo.sn");
  // Unknown subtype: the item stays empty.
  const Frame& u = type_frames()["tsb unknown"];
  // An unknown subtype leaves the layout of the header open, so no vector or reserved field may be
  // claimed from its bytes. The same bytes appear as raw payload instead.
  EXPECT_TRUE(u.find("lumo.tsb")->children.empty()) << u.dump();
}

// The 48 bytes of the GeoUnicast item add up as 2 for the sequence number, 2 reserved, 24 for the
// source vector and 20 for the destination vector. The destination vector is shorter because it
// ends after the longitude.
TEST(PacketTypes, SequencedSourceAndDestination) {
  const Frame& f = type_frames()["guc"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "lumo.sn", kCh + 8, 2);
  EXPECT_SHOWNAME(f, "lumo.sn", "Sequence Number: 7");
  EXPECT_FIELD_AT(f, "lumo.reserved2", kCh + 10, 2);
  EXPECT_FIELD_AT(f, "lumo.sopv", kCh + 12, 24);
  EXPECT_FIELD_AT(f, "lumo.depv", kCh + 36, 20);
  EXPECT_FIELD_AT(f, "lumo.depv.addr", kCh + 36, 8);
  EXPECT_FIELD_AT(f, "lumo.depv.tst", kCh + 44, 4);
  EXPECT_FIELD_AT(f, "lumo.depv.lat", kCh + 48, 4);
  EXPECT_FIELD_AT(f, "lumo.depv.long", kCh + 52, 4);
  // The raw value counts ten-millionths of a degree: 488566000 is 48.8566 degrees, the fraction is
  // 51.396 minutes, and 0.396 minutes is 23.76 seconds.
  EXPECT_SHOWNAME(f, "lumo.depv.lat", "Latitude: 48\u00b051'23.76\"N (488566000)");
  EXPECT_NO_FIELD(f, "lumo.depv.heading");
}

// The reserved word is one 16-bit value: shown, and filtered, whole.
TEST(PacketTypes, ReservedWordFiltersAsTheValueItShows) {
  // The two bytes behind the sequence number are set to different values, so that a swapped byte
  // order or a field of one byte would show. 0x1234 is 4660, and both spellings must select the
  // frame.
  Bytes f = frame(kNhAny, kGeoUnicast, 0, {});
  f[kCh + 10] = 0x12;
  f[kCh + 11] = 0x34;
  const Decoded d = decode(f, lumo_only());
  EXPECT_SHOWNAME(only_frame(d), "lumo.reserved2", "Reserved: 0x1234");
  for (const char* filter : {"lumo.reserved2 == 0x1234", "lumo.reserved2 == 4660"}) {
    const Output out = tshark_raw(lumo_only(), {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"}, {f});
    ASSERT_EQ(out.status, 0) << out.command << "\n" << out.err;
    // The capture holds a single frame, so a match prints its number 1 and a filter that fails to
    // match prints nothing.
    EXPECT_EQ(out.out, "1\n") << filter;
  }
}

// The requested address follows the sequence number, the reserved word and the source vector: 8 +
// 2 + 2 + 24 = 36. Its first two bytes, 0xbd23, split into 1 for manual, 01111 for station type 15
// and 01 0010 0011 for country code 291. The other six bytes are the link-layer address.
TEST(PacketTypes, LocationServiceRequestShowsRequestedAddress) {
  const Frame& f = type_frames()["ls request"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "lumo.ls.addr", kCh + 36, 8);
  EXPECT_SHOWNAME(f, "lumo.ls.addr", "Requested LUMO Address: 0xbd23010203040506");
  EXPECT_SHOWNAME(f, "lumo.ls.addr.m", "1... .... .... .... = Assignement: Manual (1)");
  EXPECT_SHOWNAME(f, "lumo.ls.addr.st", ".011 11.. .... .... = Station Type: Road Side Unit (15)");
  EXPECT_SHOWNAME(f, "lumo.ls.addr.ssc", ".... ..01 0010 0011 = Country Code: 291");
  EXPECT_FIELD_AT(f, "lumo.ls.addr.mid", kCh + 38, 6);
  EXPECT_FIELD(f, "lumo.ls.addr.mid", "01:02:03:04:05:06");
  // With subtype 7 the item ends after the source vector, at 28 bytes. What follows must be read
  // neither as a requested address nor as a destination vector.
  const Frame& other = type_frames()["ls unknown"];
  EXPECT_NO_FIELD(other, "lumo.ls.addr");
  EXPECT_NO_FIELD(other, "lumo.depv");
}

// Negative coordinates are shown as a positive angle with S or W, while the raw value keeps its
// sign for filters. -5000000 is half a degree, hence 30 minutes south. The degree part is padded
// to two digits and grows to three when needed.
TEST(PacketTypes, GeoAreaRendering) {
  const Frame& f = type_frames()["gbc circle"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.area.lat", "Latitude: 00\u00b030'0.00\"S (-5000000)");
  EXPECT_SHOWNAME(f, "lumo.area.long", "Longitude: 123\u00b027'24.44\"W (-1234567890)");
  EXPECT_FIELD(f, "lumo.area.long", "-1234567890");
  EXPECT_SHOWNAME(f, "lumo.area.a", "Distance A: 500 m (500)");
  EXPECT_SHOWNAME(f, "lumo.area.b", "Distance B: 20 m (20)");
  EXPECT_SHOWNAME(f, "lumo.area.angle", "Angle: 45\u00b0 (45)");
  EXPECT_SHOWNAME(f, "lumo.area.reserved", "Reserved: 0x0000");
  EXPECT_FIELD_AT(f, "lumo.area.lat", kCh + 36, 4);
  EXPECT_FIELD_AT(f, "lumo.area.reserved", kCh + 50, 2);
}

TEST(PacketTypes, CommonHeaderFields) {
  const Frame& f = type_frames()["tsb single"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.nh", "0000 .... = Next Header: Any (0)");
  EXPECT_SHOWNAME(f, "lumo.ht", "0101 .... = Header Type: TSB (5)");
  EXPECT_SHOWNAME(f, "lumo.flags.mobile", "1... .... = Mobile Flag: Mobile (1)");
  // Counts only the 6 bytes behind the packet-type header; the 28 bytes of that header are not
  // included.
  EXPECT_SHOWNAME(f, "lumo.pl", "Payload Length: 6");
  EXPECT_SHOWNAME(f, "lumo.mhl", "Maximum Hop Limit: 1");
  EXPECT_FIELD_AT(f, "lumo.pl", kCh + 4, 2);
}

// ---------------------------------------------------------------- position vector rendering

struct VectorCase {
  const char* name;
  Position p;
  // `speed_value` is the filter value of lumo.sopv.speed, which must not contain the accuracy flag
  // that shares its 16-bit word.
  const char *lat, *lon, *speed, *heading, *speed_value;
};

// The top bit of the speed word is the accuracy flag and the lower 15 bits are a signed speed in
// cm/s. 0x8bb8 is therefore the flag plus 3000, or 30.00 m/s, while 0x4000 is -16384 and 0x7fff is
// -1. Headings are tenths of a degree, shown modulo 360: 65535 leaves 735 after 18 full turns, or
// 73.5. Latitudes are not limited to 90 degrees, as the second row shows.
const VectorCase kVectors[] = {
    {"north east", {{}, 1, 488566000, 23456789, 0x0bb8, 900},
     "Latitude: 48\u00b051'23.76\"N (488566000)", "Longitude: 02\u00b020'44.44\"E (23456789)",
     "Speed: 30.00 m/s | 108.00 km/h (3000)", "Heading: 90.0\u00b0 (900)", "3000"},
    {"south west, accuracy flag set", {{}, 2, -1234567890, -5000000, 0x8bb8, 3599},
     "Latitude: 123\u00b027'24.44\"S (-1234567890)", "Longitude: 00\u00b030'0.00\"W (-5000000)",
     "Speed: 30.00 m/s | 108.00 km/h (3000)", "Heading: 359.9\u00b0 (3599)", "3000"},
    {"equator, 180 east", {{}, 3, 0, 1800000000, 0x056d, 3600},
     "Latitude: 00\u00b000'0.00\"N (0)", "Longitude: 180\u00b000'0.00\"E (1800000000)",
     "Speed: 13.89 m/s | 50.00 km/h (1389)", "Heading: 0.0\u00b0 (3600)", "1389"},
    {"fastest forward", {{}, 4, 23456789, 0, 0x3fff, 3601},
     "Latitude: 02\u00b020'44.44\"N (23456789)", "Longitude: 00\u00b000'0.00\"E (0)",
     "Speed: 163.83 m/s | 589.79 km/h (16383)", "Heading: 0.1\u00b0 (3601)", "16383"},
    {"fastest backward", {{}, 5, -5000000, 488566000, 0x4000, 65535},
     "Latitude: 00\u00b030'0.00\"S (-5000000)", "Longitude: 48\u00b051'23.76\"E (488566000)",
     "Speed: -163.84 m/s | -589.82 km/h (-16384)", "Heading: 73.5\u00b0 (65535)", "-16384"},
    {"slowest backward", {{}, 6, 1, 1, 0x7fff, 0},
     "Latitude: 00\u00b000'0.00\"N (1)", "Longitude: 00\u00b000'0.00\"E (1)",
     "Speed: -0.01 m/s | -0.04 km/h (-1)", "Heading: 0.0\u00b0 (0)", "-1"},
};

const Decoded& vector_frames() {
  static const Decoded d = [] {
    NamedFrames frames;
    for (const auto& c : kVectors) {
      // A beacon is used because its source vector is the whole packet-type header, so nothing
      // else in the frame depends on the position. The packet is put together by hand to pass in
      // the row's own Position.
      Bytes packet = common_header(kNhAny, kBeacon, 0, 0).append(long_position_vector(c.p));
      frames.push_back({c.name, ethernet(kEthertype, basic_header(1).append(packet))});
    }
    return decode_named(frames, lumo_only());
  }();
  return d;
}

TEST(PositionVector, RenderedTextsAndFilterValues) {
  for (const VectorCase& c : kVectors) {
    SCOPED_TRACE(c.name);
    const Frame& f = vector_frames()[c.name];
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.sopv.lat", c.lat);
    EXPECT_SHOWNAME(f, "lumo.sopv.long", c.lon);
    EXPECT_SHOWNAME(f, "lumo.sopv.speed", c.speed);
    EXPECT_SHOWNAME(f, "lumo.sopv.heading", c.heading);
    EXPECT_FIELD(f, "lumo.sopv.speed", c.speed_value);
    EXPECT_FIELD(f, "lumo.sopv.lat", std::to_string(c.p.latitude));
    EXPECT_FIELD(f, "lumo.sopv.tst", std::to_string(c.p.timestamp));
    // Derived from the input word, so the row needs no column of its own: 0x8bb8 has the top bit
    // set and expects 1, 0x7fff does not and expects 0.
    EXPECT_FIELD(f, "lumo.sopv.pai", (c.p.speed_word & 0x8000) ? "1" : "0");
  }
}

// The vector is 24 bytes: address 8, timestamp 4, latitude 4, longitude 4, speed word 2, heading
// 2. The accuracy flag and the speed both sit at v + 20 because they are masks on the same word.
// The address starts with 0x1400, which is automatic assignment and station type 00101, or 5.
TEST(PositionVector, AddressAndLayout) {
  const Frame& f = vector_frames()["north east"];
  ITS_TRACE_FRAME(f);
  const int v = kCh + 8;
  EXPECT_FIELD_AT(f, "lumo.sopv.addr", v, 8);
  EXPECT_SHOWNAME(f, "lumo.sopv.addr", "LUMO Address: 0x14000a0b0c0d0e0f");
  EXPECT_SHOWNAME(f, "lumo.sopv.addr.m", "0... .... .... .... = Assignement: Automatic (0)");
  EXPECT_SHOWNAME(f, "lumo.sopv.addr.st", ".001 01.. .... .... = Station Type: Passenger Car (5)");
  EXPECT_FIELD_AT(f, "lumo.sopv.addr.mid", v + 2, 6);
  EXPECT_FIELD_AT(f, "lumo.sopv.tst", v + 8, 4);
  EXPECT_FIELD_AT(f, "lumo.sopv.lat", v + 12, 4);
  EXPECT_FIELD_AT(f, "lumo.sopv.long", v + 16, 4);
  EXPECT_FIELD_AT(f, "lumo.sopv.pai", v + 20, 2);
  EXPECT_FIELD_AT(f, "lumo.sopv.speed", v + 20, 2);
  EXPECT_FIELD_AT(f, "lumo.sopv.heading", v + 22, 2);
}

// The station type has five bits, so values up to 31 can arrive, but only 16 have a text. 20 is
// 10100, which spreads over the nibble border as .101 00.. in the shown bits.
TEST(PositionVector, StationTypesBeyondTheTableUseTheHostFallback) {
  Address a;
  a.station_type = 20;
  Position p;
  p.addr = a;
  const Decoded d = decode(
      ethernet(kEthertype, basic_header(1).append(common_header(0, kBeacon, 0, 0)).append(long_position_vector(p))),
      lumo_only());
  const Frame& f = only_frame(d);
  EXPECT_SHOWNAME(f, "lumo.sopv.addr.st", ".101 00.. .... .... = Station Type: Unknown (20)");
}

// ---------------------------------------------------------------- payload hand-off

const Decoded& dispatch_frames() {
  // The frames differ in how the stated payload length relates to the bytes present. The padded
  // frame has 12 zero bytes beyond its 10 bytes of payload; the last one states a length of 10 but
  // carries 8. The probe plugin is loaded for all of them, so its absence from a frame means that
  // it was not called.
  static const Decoded d = decode_named(
      {
          {"kest a", frame(kKestA, kTsb, 0, payload_of(6))},
          {"kest b", frame(kKestB, kGeoBroadcast, 0, payload_of(10))},
          {"ipv6", frame(kIpv6, kTsb, 0, payload_of(40))},  // not a valid IPv6 header
          {"any", frame(kNhAny, kTsb, 0, payload_of(3))},
          {"next header 7", frame(7, kBeacon, 0, payload_of(3))},
          {"kest a, link-layer padding", frame(kKestA, kTsb, 0, payload_of(10)).append(Bytes().zeros(12))},
          {"kest b, 2 payload bytes missing", frame(kKestB, kGeoBroadcast, 0, payload_of(8), 10)},
      },
      lumo_with_probe());
  return d;
}

// `captured` is what is really in the frame and `reported` what the header states. Padding must
// not reach the transport: 10 and 10, not 22. A cut payload is handed on with both numbers, 8 and
// 10, so that the next dissector can tell the data is incomplete.
TEST(Dispatch, TransportKeysReachTheBoundDissector) {
  const struct {
    const char* frame;
    const char *key, *captured, *reported, *info;
  } cases[] = {
      {"kest a", "1", "6", "6", "TSB Single Hop <nhprobe 1>"},
      {"kest b", "2", "10", "10", "GeoBroadcast Circle <nhprobe 2>"},
      {"kest a, link-layer padding", "1", "10", "10", "TSB Single Hop <nhprobe 1>"},
      {"kest b, 2 payload bytes missing", "2", "8", "10", "GeoBroadcast Circle[Truncated] <nhprobe 2>"},
  };
  for (const auto& c : cases) {
    const Frame& f = dispatch_frames()[c.frame];
    ITS_TRACE_FRAME(f);
    ASSERT_TRUE(has_field(f, "nhprobe"));
    // Compares addresses, not names: the probe's item must be a direct child of this very frame's
    // root.
    EXPECT_EQ(f.find("nhprobe")->parent, &f.root) << "transport item stands beside the GeoNetworking item";
    EXPECT_FIELD(f, "nhprobe.key", c.key);
    EXPECT_FIELD(f, "nhprobe.captured", c.captured);
    EXPECT_FIELD(f, "nhprobe.reported", c.reported);
    // The text of the probe stands behind what GeoNetworking wrote, so the Info column must be
    // appended to and never replaced, and the truncation mark comes before the transport's text.
    EXPECT_COLUMNS(f, "GeoNetworking", c.info);
    EXPECT_NO_FIELD(f, "data");
  }
}

// Only the hand-off is checked. The payload starts with 0xa0 and is no valid IPv6 header, so what
// the ipv6 dissector makes of it is left open.
TEST(Dispatch, NextHeaderThreeGoesToIpv6) {
  const Frame& f = dispatch_frames()["ipv6"];
  ITS_TRACE_FRAME(f);
  EXPECT_HAS_FIELD(f, "ipv6");
  EXPECT_NO_FIELD(f, "nhprobe");
}

TEST(Dispatch, UnboundNextHeadersGoToDataInsideTheLumoItem) {
  for (const char* unbound : {"any", "next header 7"}) {
    const Frame& f = dispatch_frames()[unbound];
    ITS_TRACE_FRAME(f);
    ASSERT_NE(raw_data(f), nullptr);
    EXPECT_TRUE(inside(raw_data(f), "lumo"));
    EXPECT_EQ(raw_data(f)->size, 3);
    EXPECT_NO_FIELD(f, "nhprobe");
  }
}

// The expert statistics are gathered without a tree: the note is raised there too.
TEST(Dispatch, TruncationNoteIsCountedInTheExpertStatistics) {
  // The frame states 10 payload bytes and has 8. Neither a tree nor a display filter is asked for
  // here, so a note raised only while a tree is being built would be missing from the count.
  const Output out = tshark_raw(lumo_only(), {"-r", "{pcap}", "-q", "-z", "expert"},
                                {frame(kKestB, kGeoBroadcast, 0, payload_of(8), 10)});
  ASSERT_EQ(out.status, 0) << out.command << "\n" << out.err;
  // The statistics list the note under its severity, with its group and protocol.
  EXPECT_NE(out.out.find("Warns (1)"), std::string::npos) << out.out;
  // Message, group and protocol must stand on the same line. Other lines are skipped, and the flag
  // makes the test fail if none carried the message.
  bool listed = false;
  for (const std::string& line : split(out.out, '\n')) {
    if (line.find("Payload is shorter than expected (actual length: 8 bytes)") == std::string::npos) continue;
    EXPECT_NE(line.find("Malformed"), std::string::npos) << line;
    EXPECT_NE(line.find("LUMO"), std::string::npos) << line;
    listed = true;
  }
  EXPECT_TRUE(listed) << out.out;
}

TEST(Dispatch, TruncatedPayloadIsMarkedAndStillHandedOn) {
  const Frame& f = dispatch_frames()["kest b, 2 payload bytes missing"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.pl", "Payload Length: 10 [Truncated]");
  ASSERT_TRUE(has_expert(f, "Payload is shorter than expected (actual length: 8 bytes)"));
  // Without this flag the loop would pass when no note matched. The severity is only a warning
  // although the group is Malformed, because the payload that is there can still be decoded.
  bool found = false;
  for (const Expert& e : f.experts()) {
    if (e.message.find("Payload is shorter") != std::string::npos) {
      EXPECT_EQ(e.severity, "Warning");
      EXPECT_EQ(e.group, "Malformed");
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// ---------------------------------------------------------------- ethertypes and preference

TEST(Ethertypes, DefaultAndFixedSecondEthertype) {
  // 0x88b5 is the control: the same packet under an ethertype that is not bound must stay
  // undecoded, which also gives meaning to the next test, where the preference adds it.
  const Bytes packet = basic_header(1).append(gn::packet(kNhAny, kBeacon, 0, {}));
  const Decoded d = decode_named(
      {{"0x8947", ethernet(0x8947, packet)}, {"0x0707", ethernet(0x0707, packet)}, {"0x88b5", ethernet(0x88b5, packet)}},
      lumo_only());
  EXPECT_HAS_FIELD(d["0x8947"], "lumo");
  EXPECT_NO_FIELD(d["0x8947"], "gnw") << "the host's own GeoNetworking dissector must not take 0x8947";
  EXPECT_HAS_FIELD(d["0x0707"], "lumo");
  EXPECT_NO_FIELD(d["0x88b5"], "lumo");
}

TEST(Ethertypes, PreferenceAddsAnEthertypeAndKeepsTheOthers) {
  const Bytes packet = basic_header(1).append(gn::packet(kNhAny, kBeacon, 0, {}));
  its::test::Run run = lumo_only();
  // The preference now names 0x88b5 only, yet the frames with 0x8947 and 0x0707 must decode as
  // before.
  run.args = {"-o", "lumo.ethertype:0x88b5"};
  const Decoded d = decode({ethernet(0x8947, packet), ethernet(0x0707, packet), ethernet(0x88b5, packet)}, run);
  for (const Frame& f : d.frames) {
    ITS_TRACE_FRAME(f);
    EXPECT_HAS_FIELD(f, "lumo");
    EXPECT_COLUMNS(f, "GeoNetworking", "Beacon");
  }
}

// Each change applied on its own, as the preference dialog applies it. An ethertype the
// preference leaves goes back to the host's binding; 0x8947 and 0x0707 always stay.
TEST(Ethertypes, AnEthertypeThePreferenceLeavesGoesBackToTheHost) {
  // The order of the frames is the order of the entries in `decoded_by`. The first is a plain IPv4
  // frame, which shows whether 0x0800 went back to the host's ip dissector after the preference
  // had taken it.
  const Bytes packet = basic_header(1).append(gn::packet(kNhAny, kBeacon, 0, {}));
  const std::vector<Bytes> frames = {ipv4_udp(1, 2, Bytes{0x01, 0x02}), ethernet(0x8947, packet),
                                     ethernet(0x0707, packet), ethernet(0x88b5, packet)};
  // Steps are separated by semicolons and the frames are judged after the last one. In the first
  // row lumo takes 0x0800 and then leaves it, so the host's binding must be restored. In the
  // fourth row the preference leaves 0x0707, which must stay bound all the same. 0x88b5 had no
  // lumo binding before, so leaving it gives "other".
  const struct {
    const char* steps;
    std::vector<std::string> decoded_by;  // per frame: "lumo", "ip" or "other"
  } cases[] = {
      {"lumo.ethertype:0x0800;lumo.ethertype:0x8947", {"ip", "lumo", "lumo", "other"}},
      {"lumo.ethertype:0x0800;lumo.ethertype:0x88b5", {"ip", "lumo", "lumo", "lumo"}},
      {"lumo.ethertype:0x88b5;lumo.ethertype:0x8947", {"ip", "lumo", "lumo", "other"}},
      {"lumo.ethertype:0x0707;lumo.ethertype:0x88b5", {"ip", "lumo", "lumo", "lumo"}},
      {"lumo.ethertype:0x88b5;lumo.ethertype:0x0707", {"ip", "lumo", "lumo", "other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    const Decoded d = decode_after_pref_steps(frames, lumo_only(), c.steps);
    for (size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = d.frames[i];
      // lumo is asked first, so a frame still taken by lumo cannot be counted as "ip" even if an
      // ip item were present as well.
      const std::string by = f.has("lumo") ? "lumo" : f.has("ip") ? "ip" : "other";
      EXPECT_EQ(by, c.decoded_by[i]) << "frame " << f.number << "\n" << f.dump();
    }
  }
}

// ---------------------------------------------------------------- cut short at every byte

TEST(Truncation, EveryCutDecodesUpToTheCutAndNeverCrashes) {
  // All cuts of all types are gathered first and decoded in one run; `expect` keeps what is needed
  // to judge each of them afterwards.
  NamedFrames frames;
  struct Expect {
    std::string name;
    // Points into kTypes, which lives as long as the program, so the pointer stays valid while
    // `expect` grows.
    const TypeCase* c;
    int bytes;  // GeoNetworking bytes captured
  };
  std::vector<Expect> expect;
  for (const auto& c : kTypes) {
    const Bytes full = type_frame(c);
    // Starts with the bare Ethernet header, 0 bytes of GeoNetworking, and stops one byte before
    // the full frame, so every frame in the list lacks something.
    for (size_t cut = kEth; cut < full.size(); ++cut) {
      const int bytes = static_cast<int>(cut) - kEth;
      const std::string name = std::string(c.name) + " cut after " + std::to_string(bytes) + " bytes";
      frames.push_back({name, full.prefix(cut)});
      expect.push_back({name, &c, bytes});
    }
  }
  const Decoded d = decode_named(frames, lumo_only());
  for (const auto& [name, c, bytes] : expect) {
    const Frame& f = d[name];
    SCOPED_TRACE(name);
    ITS_TRACE_FRAME(f);
    // Below 4 bytes there is no basic header and the frame is declined. From 4 to 7 at most 3
    // bytes follow it and show as raw data. From 8 on the common header is begun and runs off the
    // captured end until the headers are complete. For "gbc circle" that is 8 to 55 bytes; 56 to
    // 65 cut only the payload. Rows without payload never get to the last branch.
    if (bytes < 4) {
      EXPECT_NO_FIELD(f, "lumo");
    } else if (bytes < 8) {
      EXPECT_HAS_FIELD(f, "lumo.bh");
      EXPECT_FALSE(bounds_exception(f));
    } else if (bytes < 4 + c->header_length) {
      EXPECT_TRUE(bounds_exception(f));
      EXPECT_HAS_FIELD(f, "lumo.bh");
      EXPECT_EQ(raw_data(f), nullptr) << "payload not handed on when the headers are cut";
    } else {
      EXPECT_FALSE(bounds_exception(f));
      EXPECT_NE(f.info.find("[Truncated]"), std::string::npos);
      EXPECT_TRUE(has_expert(f, "Payload is shorter than expected"));
    }
  }
}

// A count of payload bytes is never negative, even when the capture ends inside the headers.
TEST(Truncation, CutInsideThePacketTypeHeaderReportsNoPayloadBytes) {
  // The cuts leave 18 and 51 bytes from the common header on, where the headers need 52. Plain
  // subtraction would give -34 and -1, or a huge number if unsigned; the note must say 0. It must
  // also be raised before the read that ends the dissection, or it would be lost.
  const Bytes full = type_frame(kTypes[0]);  // GeoBroadcast, header length 52
  const Decoded d = decode({full.prefix(kCh + 8 + 10), full.prefix(kCh + 51)}, lumo_only());
  for (const Frame& f : d.frames) {
    ITS_TRACE_FRAME(f);
    EXPECT_TRUE(has_expert(f, "Payload is shorter than expected (actual length: 0 bytes)"));
    EXPECT_SHOWNAME(f, "lumo.pl", "Payload Length: 10 [Truncated]");
    EXPECT_NE(f.info.find("[Truncated]"), std::string::npos);
  }
}

// A filter pass gets a tree without visible items (a faked tree), which GeoNetworking keeps free
// of its header items when the filter refers to none of them: the frames marked malformed there
// are those the detail view marks.
TEST(Truncation, AFilterOnTheMalformedMarkSelectsWhatTheTreeShows) {
  // Unlike the test above, the full frames are included, so the filter is also tried on frames
  // with nothing cut off. Both runs get the same frames in the same order, which makes the frame
  // numbers comparable.
  std::vector<Bytes> frames;
  for (const auto& c : kTypes) {
    const Bytes full = type_frame(c);
    for (size_t cut = kEth; cut <= full.size(); ++cut) frames.push_back(full.prefix(cut));
  }
  const Decoded d = decode(frames, lumo_only());
  std::set<std::string> marked;
  for (const Frame& f : d.frames) {
    if (f.malformed()) marked.insert(std::to_string(f.number));
  }
  // Two empty sets would compare equal, so at least one frame has to be marked for the comparison
  // below to mean anything.
  ASSERT_FALSE(marked.empty());
  const Output out = tshark_raw(lumo_only(), {"-r", "{pcap}", "-Y", "_ws.malformed", "-o", "gui.column.format:\"No.\",\"%m\""},
                                frames);
  ASSERT_EQ(out.status, 0) << out.err;
  std::set<std::string> selected;
  // Reading with >> drops the blanks and line ends around each number, so the strings match those
  // made by std::to_string.
  std::istringstream lines(out.out);
  for (std::string number; lines >> number;) selected.insert(number);
  EXPECT_EQ(selected, marked);
}

// ---------------------------------------------------------------- registration

struct FieldRow {
  // All columns are compared as the text the host prints: the display base is empty for types that
  // have none, and a mask has no leading zeros, so 0x0f is written "0xf".
  const char *abbrev, *label, *type, *display, *mask;
};

// Fields of the headers and position vectors (the security envelope's are tested with it).
const FieldRow kFields[] = {
    {"lumo.bh", "Basic Header", "FT_NONE", "", "0x0"},
    {"lumo.version", "Version", "FT_UINT8", "BASE_DEC", "0xf0"},
    {"lumo.bnh", "Next Header", "FT_UINT8", "BASE_DEC", "0xf"},
    {"lumo.reserved", "Reserved", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.lt", "Lifetime", "FT_NONE", "", "0x0"},
    {"lumo.lt.multiplier", "Multiplier", "FT_UINT8", "BASE_DEC", "0xfc"},
    {"lumo.lt.base", "Base", "FT_UINT8", "BASE_DEC", "0x3"},
    {"lumo.hl", "Router Hop Limit", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.ch", "Common Header", "FT_NONE", "", "0x0"},
    {"lumo.nh", "Next Header", "FT_UINT8", "BASE_DEC", "0xf0"},
    {"lumo.reserved0", "Reserved", "FT_UINT8", "BASE_DEC", "0xf"},
    {"lumo.ht", "Header Type", "FT_UINT8", "BASE_DEC", "0xf0"},
    {"lumo.hst", "Header Subtype", "FT_UINT8", "BASE_DEC", "0xf"},
    {"lumo.flags", "Flags", "FT_UINT8", "BASE_HEX", "0x0"},
    {"lumo.flags.mobile", "Mobile Flag", "FT_UINT8", "BASE_DEC", "0x80"},
    {"lumo.flags.reserved0", "Reserved", "FT_UINT8", "BASE_HEX", "0x7f"},
    {"lumo.pl", "Payload Length", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.tc", "Traffic Class", "FT_UINT8", "BASE_HEX", "0x0"},
    {"lumo.tc.scf", "Store-Carry-Forward", "FT_UINT8", "BASE_DEC", "0x80"},
    {"lumo.tc.chanoff", "Channel Offload", "FT_UINT8", "BASE_DEC", "0x40"},
    {"lumo.tc.tcid", "TC ID (DCC Profile Id)", "FT_UINT8", "BASE_DEC", "0x3f"},
    {"lumo.mhl", "Maximum Hop Limit", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.reserved1", "Reserved", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.guc", "GeoUnicast", "FT_NONE", "", "0x0"},
    {"lumo.gac", "GeoAnycast", "FT_NONE", "", "0x0"},
    {"lumo.gbc", "GeoBroadcast", "FT_NONE", "", "0x0"},
    {"lumo.tsb", "Topology-Scoped Broadcast", "FT_NONE", "", "0x0"},
    {"lumo.tsb.reserved", "Reserved", "FT_NONE", "", "0x0"},
    {"lumo.ls", "Location Service", "FT_NONE", "", "0x0"},
    {"lumo.ls.addr", "Requested LUMO Address", "FT_UINT64", "BASE_HEX", "0x0"},
    {"lumo.ls.addr.m", "Assignement", "FT_UINT16", "BASE_DEC", "0x8000"},
    {"lumo.ls.addr.st", "Station Type", "FT_UINT16", "BASE_DEC", "0x7c00"},
    {"lumo.ls.addr.ssc", "Country Code", "FT_UINT16", "BASE_DEC", "0x3ff"},
    {"lumo.ls.addr.mid", "Link-Layer Address", "FT_ETHER", "", "0x0"},
    {"lumo.sn", "Sequence Number", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.reserved2", "Reserved", "FT_UINT16", "BASE_HEX", "0x0"},
    {"lumo.sopv", "Source Position Vector", "FT_NONE", "", "0x0"},
    {"lumo.sopv.addr", "LUMO Address", "FT_UINT64", "BASE_HEX", "0x0"},
    {"lumo.sopv.addr.m", "Assignement", "FT_UINT16", "BASE_DEC", "0x8000"},
    {"lumo.sopv.addr.st", "Station Type", "FT_UINT16", "BASE_DEC", "0x7c00"},
    {"lumo.sopv.addr.ssc", "Country Code", "FT_UINT16", "BASE_DEC", "0x3ff"},
    {"lumo.sopv.addr.mid", "Link-Layer Address", "FT_ETHER", "", "0x0"},
    {"lumo.sopv.tst", "Timestamp", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sopv.lat", "Latitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.sopv.long", "Longitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.sopv.pai", "PAI", "FT_UINT16", "BASE_DEC", "0x8000"},
    {"lumo.sopv.speed", "Speed", "FT_INT16", "BASE_DEC", "0x7fff"},
    {"lumo.sopv.heading", "Heading", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.depv", "Destination Position Vector", "FT_NONE", "", "0x0"},
    {"lumo.depv.addr", "LUMO Address", "FT_UINT64", "BASE_HEX", "0x0"},
    {"lumo.depv.addr.m", "Assignement", "FT_UINT16", "BASE_DEC", "0x8000"},
    {"lumo.depv.addr.st", "Station Type", "FT_UINT16", "BASE_DEC", "0x7c00"},
    {"lumo.depv.addr.ssc", "Country Code", "FT_UINT16", "BASE_DEC", "0x3ff"},
    {"lumo.depv.addr.mid", "Link-Layer Address", "FT_ETHER", "", "0x0"},
    {"lumo.depv.tst", "Timestamp", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.depv.lat", "Latitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.depv.long", "Longitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.area.lat", "Latitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.area.long", "Longitude", "FT_INT32", "BASE_DEC", "0x0"},
    {"lumo.area.elev", "Elevation", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.area.a", "Distance A", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.area.b", "Distance B", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.area.angle", "Angle", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.area.reserved", "Reserved", "FT_UINT16", "BASE_HEX", "0x0"},
};

bool belongs_to_security_envelope(const std::string& abbrev) {
  return abbrev.rfind("lumo.sh", 0) == 0 || abbrev.rfind("lumo.st", 0) == 0 || abbrev == "lumo.secdata" ||
         abbrev.rfind("lumo.expert.", 0) == 0;
}

// The stations as addresses and the analysis, beside the header fields (analysis_test.cc,
// addresses_test.cc).
bool belongs_to_analysis(const std::string& abbrev) {
  return abbrev == "lumo.src" || abbrev == "lumo.dst" || abbrev == "lumo.addr" || abbrev == "lumo.analysis" ||
         abbrev.rfind("lumo.analysis.", 0) == 0;
}

TEST(Registration, HeaderFieldsAreExactlyAsListed) {
  const auto all = registered_fields(lumo_only());
  // Multisets, so that a field reported more often than it is listed makes the final comparison
  // fail.
  std::multiset<std::string> expected, seen;
  for (const auto& row : kFields) {
    expected.insert(row.abbrev);  // lumo.hst is registered four times, but listed once
  }
  for (const auto& r : all) {
    // Keeps only the header fields: fields of other protocols, the protocol's own entry and the
    // two groups above are passed over. All that remains needs a row in kFields.
    if (r.parent != "lumo" || r.abbrev == "lumo" || belongs_to_security_envelope(r.abbrev) ||
        belongs_to_analysis(r.abbrev)) {
      continue;
    }
    seen.insert(r.abbrev);
    const FieldRow* row = nullptr;
    for (const auto& candidate : kFields) {
      if (r.abbrev == candidate.abbrev) row = &candidate;
    }
    // Stops the test here because `row` is dereferenced right below. This catches fields without a
    // row; rows without a field are caught by the comparison of the two sets at the end.
    ASSERT_NE(row, nullptr) << "unexpected field " << r.abbrev;
    EXPECT_EQ(r.label, row->label) << r.abbrev;
    EXPECT_EQ(r.type, row->type) << r.abbrev;
    EXPECT_EQ(r.display, row->display) << r.abbrev;
    EXPECT_EQ(r.mask, row->mask) << r.abbrev;
    // FieldRow has no column for the description, since it must be empty for every header field.
    EXPECT_EQ(r.blurb, "") << r.abbrev;
  }
  EXPECT_EQ(seen, expected);
}

TEST(Registration, ValueTextsOfTheSubtypeRegistrations) {
  // Each line of this listing holds V, the field name, the value and its text, separated by tabs.
  // The prefixes are 11 and 20 characters long, which are the numbers given to substr, so
  // "0\tCircle" is what remains. The tab at the end of the prefix keeps longer field names out.
  const auto lines = tshark_lines(lumo_only(), {"-G", "values"});
  std::multiset<std::string> hst;
  std::set<std::string> station;
  for (const auto& l : lines) {
    if (l.rfind("V\tlumo.hst\t", 0) == 0) hst.insert(l.substr(11));
    if (l.rfind("V\tlumo.sopv.addr.st\t", 0) == 0) station.insert(l.substr(20));
  }
  // Value 0 occurs four times, once for each registration of lumo.hst: one without subtypes, one
  // for the area shapes, one for TSB and one for LS. A table lost or registered twice changes the
  // count.
  const std::multiset<std::string> expected_hst = {
      "0\tUnspecified", "0\tCircle", "1\tRectangle", "2\tEllipse", "0\tSingle Hop", "1\tMulti Hop", "0\tRequest", "1\tReply"};
  EXPECT_EQ(hst, expected_hst);
  EXPECT_EQ(station.size(), 16u);
  EXPECT_EQ(station.count("15\tRoad Side Unit"), 1u);
  EXPECT_EQ(station.count("12\tReserved"), 1u);
}

TEST(Registration, PluginVersionAndProtocolBesideTheHostsOwn) {
  bool plugin = false;
  for (const auto& l : tshark_lines(lumo_only(), {"-G", "plugins"})) {
    if (l.rfind("lumo.so", 0) == 0) {
      plugin = true;
      // The tabs on both sides make the version match as a whole column, so 12.2.0 or 2.2.01 would
      // not pass.
      EXPECT_NE(l.find("\t2.2.0\t"), std::string::npos) << l;
    }
  }
  EXPECT_TRUE(plugin);
  bool ours = false, hosts = false;
  for (const auto& l : registered_protocols(lumo_only())) {
    // The size is checked first because size() - 5 is unsigned and would wrap on a shorter line.
    // The leading tab makes the last column equal to lumo, not merely end with it.
    if (l.size() >= 5 && l.compare(l.size() - 5, 5, "\tlumo") == 0) ours = true;
    // The whole line is compared, so this one is the host's own protocol. Both must be registered
    // together, because frames of other versions are handed to gnw.
    if (l == "GeoNetworking\tGNW\tgnw") hosts = true;
  }
  EXPECT_TRUE(ours);
  EXPECT_TRUE(hosts);
}

}  // namespace
