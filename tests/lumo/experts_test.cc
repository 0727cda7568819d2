// Expert infos on what a sender should not have sent: each beside the item it concerns, with
// the host's group and severity, in the tree, under a filter and in the expert statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "secured_frames.h"
#include "tshark_process.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

Run lumo_only() { return Run{{"lumo"}, {}, {}}; }

constexpr size_t kEth = 14;
constexpr size_t kCh = kEth + 4;    // the common header
constexpr size_t kPth = kCh + 8;    // the packet-type header

// A GeoBroadcast with a maximum hop limit of 5 and a remaining one of 1: nothing to note. Each
// has a sequence number of its own, so that none is the copy of another.
Bytes geobroadcast(uint16_t sequence, uint8_t subtype = 0) {
  return frame_with_hops(common_header(kNhAny, kGeoBroadcast, subtype, 0, 0, 0x80, 5)
                             .append(sequenced_source(sequence))
                             .append(geo_area()));
}

Bytes with_byte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

Bytes single_hop_with_reserved(uint32_t reserved) {
  return frame_with_hops(common_header(kNhAny, kTsb, 0, 0).append(long_position_vector()).u32(reserved));
}

// A signed packet whose inner packet is followed, inside the payload data length the envelope
// gives it, by 4 bytes its payload length does not count.
Bytes secured_with_extra_bytes() {
  return secured::signed_cam_frame(common_header(kNhAny, kBeacon, 0, 0).append(long_position_vector()).zeros(4));
}

struct Expected {
  const char* expert;  // lumo.expert.*
  const char* beside;  // the item it is attached to
  const char* message;
  const char* group;
};

struct Case {
  const char* name;
  Bytes frame;
  std::vector<Expected> experts;
};

const char* const kWarn = "Warning";

std::vector<Case> cases() {
  return {
      {"clean", geobroadcast(1), {}},
      {"link-layer padding", beacon({}).zeros(10), {}},
      {"basic header reserved", with_byte(geobroadcast(2), kEth + 1, 0x07),
       {{"reserved_not_zero", "lumo.reserved", "Reserved field is not zero", "Protocol"}}},
      {"lifetime zero", with_byte(geobroadcast(3), kEth + 2, 0x03),
       {{"lifetime_zero", "lumo.lt", "Lifetime is zero", "Protocol"}}},
      {"basic next header 3", ethernet(kEthertype, Bytes{0x03, 0x00, 0x1a, 0x01}),
       {{"unknown_next_header", "lumo.bnh", "Unknown Next Header 3", "Protocol"}}},
      {"common next header 5", with_byte(geobroadcast(4), kCh, 0x50),
       {{"unknown_next_header", "lumo.nh", "Unknown Next Header 5", "Protocol"}}},
      {"common header reserved nibble", with_byte(geobroadcast(5), kCh, 0x01),
       {{"reserved_not_zero", "lumo.reserved0", "Reserved field is not zero", "Protocol"}}},
      {"flags reserved", with_byte(geobroadcast(6), kCh + 3, 0x81),
       {{"reserved_not_zero", "lumo.flags.reserved0", "Reserved field is not zero", "Protocol"}}},
      {"common header last byte", with_byte(geobroadcast(7), kCh + 7, 0x01),
       {{"reserved_not_zero", "lumo.reserved1", "Reserved field is not zero", "Protocol"}}},
      {"sequenced source reserved", with_byte(geobroadcast(8), kPth + 2, 0x01),
       {{"reserved_not_zero", "lumo.reserved2", "Reserved field is not zero", "Protocol"}}},
      {"area reserved", with_byte(geobroadcast(9), kPth + 28 + 15, 0x01),
       {{"reserved_not_zero", "lumo.area.reserved", "Reserved field is not zero", "Protocol"}}},
      {"single hop reserved", single_hop_with_reserved(0x00000100),
       {{"reserved_not_zero", "lumo.tsb.reserved", "Reserved field is not zero", "Protocol"}}},
      {"hop limit above maximum", with_byte(geobroadcast(10), kEth + 3, 6),
       {{"hop_limit_above_maximum", "lumo.mhl", "Router Hop Limit 6 is above the Maximum Hop Limit 5", "Protocol"}}},
      {"hop limit at maximum", with_byte(geobroadcast(11), kEth + 3, 5), {}},
      {"header type 9", frame_with_hops(common_header(kNhAny, 9, 0, 0)),
       {{"unknown_header_type", "lumo.ht", "Unknown Header Type 9", "Protocol"}}},
      {"header subtype 7", geobroadcast(12, 7),
       {{"unknown_header_subtype", "lumo.hst", "Unknown Header Subtype 7", "Protocol"}}},
      {"beacon subtype 1", frame_with_hops(common_header(kNhAny, kBeacon, 1, 0).append(long_position_vector())),
       {{"unknown_header_subtype", "lumo.hst", "Unknown Header Subtype 1", "Protocol"}}},
  };
}

const std::vector<Case>& capture() {
  static const std::vector<Case> all = cases();
  return all;
}

std::vector<Bytes> frames_of(const std::vector<Case>& all) {
  std::vector<Bytes> frames;
  for (const Case& c : all) frames.push_back(c.frame);
  return frames;
}

const Decoded& decoded() {
  static const Decoded d = [] {
    NamedFrames named;
    for (const Case& c : capture()) named.push_back({c.name, c.frame});
    return decode_named(named, lumo_only());
  }();
  return d;
}

// The expert items of our protocol, each with the item it stands beside.
struct Found {
  std::string expert, beside, message, group, severity;
};

std::vector<Found> experts_of(const Frame& f) {
  std::vector<Found> found;
  for (const Field* e : f.find_all("_ws.expert")) {
    Found x;
    x.beside = e->parent != nullptr ? e->parent->name : "";
    for (const Field& c : e->children) {
      if (c.name.rfind("lumo.expert.", 0) == 0) x.expert = c.name.substr(12);
      if (c.name == "_ws.expert.message") x.message = c.show;
    }
    for (const Expert& listed : f.experts()) {
      if (listed.message == x.message) {
        x.group = listed.group;
        x.severity = listed.severity;
      }
    }
    found.push_back(x);
  }
  return found;
}

TEST(Experts, EachIsBesideItsItem) {
  for (const Case& c : capture()) {
    const Frame& f = decoded()[c.name];
    ITS_TRACE_FRAME(f);
    const std::vector<Found> found = experts_of(f);
    ASSERT_EQ(found.size(), c.experts.size()) << c.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].expert, c.experts[i].expert) << c.name;
      EXPECT_EQ(found[i].beside, c.experts[i].beside) << c.name;
      EXPECT_EQ(found[i].message, c.experts[i].message) << c.name;
      EXPECT_EQ(found[i].group, c.experts[i].group) << c.name;
      EXPECT_EQ(found[i].severity, kWarn) << c.name;
    }
  }
}

// Where the envelope gives the inner packet more bytes than its payload length counts.
TEST(Experts, SecuredPayloadLongerThanItsLength) {
  const Decoded d = decode(secured_with_extra_bytes(), lumo_only());
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  const std::vector<Found> found = experts_of(f);
  const auto long_payload =
      std::find_if(found.begin(), found.end(), [](const Found& x) { return x.expert == "payload_long"; });
  ASSERT_NE(long_payload, found.end());
  EXPECT_EQ(long_payload->beside, "lumo.pl");
  EXPECT_EQ(long_payload->message, "Payload is longer than expected (actual length: 4 bytes)");
  EXPECT_EQ(long_payload->group, "Malformed");
  EXPECT_EQ(long_payload->severity, kWarn);
}

std::vector<std::string> names_where(const std::string& filter) {
  const Output out =
      tshark_raw(lumo_only(), {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"}, frames_of(capture()));
  detail::check(out);
  std::vector<std::string> names;
  for (const std::string& line : lines_of(out.out)) names.push_back(capture()[std::stoul(line) - 1].name);
  return names;
}

std::vector<std::string> names_with_experts(const char* expert = nullptr) {
  std::vector<std::string> names;
  for (const Case& c : capture()) {
    const bool has = std::any_of(c.experts.begin(), c.experts.end(),
                                 [&](const Expected& e) { return expert == nullptr || std::string(e.expert) == expert; });
    if (has) names.push_back(c.name);
  }
  return names;
}

// A filter on the expert items, ours or the host's, finds them also in the packet-list pass.
TEST(Experts, FiltersFindThem) {
  EXPECT_EQ(names_where("_ws.expert"), names_with_experts());
  for (const char* expert : {"reserved_not_zero", "hop_limit_above_maximum", "unknown_header_subtype"}) {
    EXPECT_EQ(names_where(std::string("lumo.expert.") + expert), names_with_experts(expert)) << expert;
  }
}

// The expert statistics are gathered without a tree, in one pass and in two.
TEST(Experts, ExpertStatisticsListThem) {
  for (const bool two : {false, true}) {
    std::vector<std::string> args = {"-r", "{pcap}", "-q", "-z", "expert"};
    if (two) args.push_back("-2");
    const Output out = tshark_raw(lumo_only(), args, frames_of(capture()));
    detail::check(out);
    size_t expected = 0;
    for (const Case& c : capture()) expected += c.experts.size();
    EXPECT_NE(out.out.find("Warns (" + std::to_string(expected) + ")"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("Router Hop Limit 6 is above the Maximum Hop Limit 5"), std::string::npos) << out.out;
  }
}

}  // namespace
