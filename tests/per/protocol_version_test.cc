// A message of a protocol version the message modules do not decode gets an expert info, in
// every message plug-in, with and without a tree.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "harness.h"
#include "message_test_support.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;

struct Kind {
  const char* prefix;
  uint16_t port;
  Bytes (*message)();
};

const Kind kKinds[] = {
    {"cam", kCamPort, samples::vehicle_cam},
    {"sarv", kSarvPort, samples::roadworks_sarv},
    {"map", kMapPort, samples::intersection_map},
    {"spat", kSpatPort, samples::intersection_spat},
};

// The message with its header's protocol version, the first byte in unaligned PER.
Bytes with_version(const Kind& kind, uint8_t version) {
  Bytes message = kind.message();
  message[0] = version;
  return message;
}

std::optional<Expert> unknown_version(const Frame& f, const std::string& prefix) {
  for (const Expert& e : f.experts()) {
    if (e.name == prefix + ".expert.unknown_version") return e;
  }
  return std::nullopt;
}

TEST(ProtocolVersion, OnlyVersionsOneAndTwoAreKnown) {
  const struct {
    uint8_t version;
    bool known;
  } versions[] = {{0, false}, {1, true}, {2, true}, {3, false}, {255, false}};
  for (const Kind& kind : kKinds) {
    NamedFrames frames;
    for (const auto& v : versions) {
      frames.push_back({std::to_string(v.version), over_geonetworking(kind.port, with_version(kind, v.version))});
    }
    const Decoded d = decode_named(frames, full_stack());
    for (const auto& v : versions) {
      const Frame& f = d[std::to_string(v.version)];
      SCOPED_TRACE(std::string(kind.prefix) + " version " + std::to_string(v.version) + "\n" + f.dump());
      const std::optional<Expert> e = unknown_version(f, kind.prefix);
      if (v.known) {
        EXPECT_FALSE(e);
        continue;
      }
      ASSERT_TRUE(e);
      EXPECT_EQ(e->message, "Protocol version " + std::to_string(v.version) +
                                " not known to this dissector (it decodes versions 1 and 2)");
      EXPECT_EQ(e->severity, "Note");
      EXPECT_EQ(e->group, "Protocol");
      EXPECT_FALSE(f.malformed());
    }
  }
}

// Without a tree, the expert tap still hears of it.
TEST(ProtocolVersion, ListedByTheExpertStatisticWithoutATree) {
  for (const Kind& kind : kKinds) {
    const Output out = tshark_raw(full_stack(), {"-q", "-r", "{pcap}", "-z", "expert"},
                                  {over_geonetworking(kind.port, with_version(kind, 3))});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.out.find("Protocol version 3 not known to this dissector"), std::string::npos)
        << kind.prefix << "\n" << out.out;
  }
}

}  // namespace
