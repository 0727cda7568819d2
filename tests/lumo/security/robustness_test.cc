// A signed CAM end to end, and the decoder under cut and damaged input.
#include <random>
#include <string>
#include <vector>

#include "sample_messages.h"
#include "secured_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;

// A CAM of a road-side unit: header, generation delta time, basic container, the RSU
// high-frequency container without protected zones; unaligned PER.
Bytes rsu_cam() {
  BitWriter w;
  w.constrained(1, 0, 255)                          // protocolVersion
      .constrained(2, 0, 255)                       // messageID
      .constrained(1234567, 0, 4294967295)          // stationID
      .constrained(12345, 0, 65535)                 // generationDeltaTime
      .boolean(false)                               // CamParameters: extension
      .boolean(false)                               // lowFrequencyContainer absent
      .boolean(false)                               // specialVehicleContainer absent
      .boolean(false)                               // BasicContainer: extension
      .constrained(15, 0, 255)                      // stationType
      .constrained(488566000, -900000000, 900000001)  // latitude
      .constrained(23522000, -1800000000, 1800000001) // longitude
      .constrained(100, 0, 4095)                    // semiMajorConfidence
      .constrained(50, 0, 4095)                     // semiMinorConfidence
      .constrained(900, 0, 3601)                    // semiMajorOrientation
      .constrained(3500, -100000, 800001)           // altitudeValue
      .bits(3, 4)                                   // altitudeConfidence, 16 root values
      .boolean(false)                               // HighFrequencyContainer: extension
      .bits(1, 1)                                   // rsuContainerHighFrequency
      .boolean(false)                               // RsuContainerHighFrequency: extension
      .boolean(false);                              // protectedCommunicationZonesRSU absent
  return w.bytes();
}

// Common header with next header 2 (transport kind B), TSB single hop, transport header to
// port 2001, CAM.
Bytes cam_inner_packet() { return tsb_single_hop(2, Bytes{0x07, 0xd1, 0x00, 0x00}.append(rsu_cam())); }

const Run& cam_run() {
  static const Run run{{"lumo", "kest", "cam"}};
  return run;
}

Bytes signed_cam() { return signed_cam_frame(cam_inner_packet()); }

// Positions in the signed CAM frame.
constexpr int kSecured = 18;
constexpr int kInner = kSecured + 1 + 1 + 21 + 1 + 1;
constexpr int kTransport = kInner + 36;
constexpr int kCam = kTransport + 4;

TEST(SignedCam, DecodesEndToEnd) {
  static const Decoded d = decode(signed_cam(), cam_run());
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_FALSE(f.malformed());

  EXPECT_FIELD_AT(f, "lumo.sh", kSecured, kInner - kSecured);
  EXPECT_FIELD(f, "lumo.sh.version", "2");
  EXPECT_FIELD(f, "lumo.sh.len", "21");
  EXPECT_SHOWNAME(f, "lumo.sh.signinfotype", "SignerInfo Type: certificate digest with SHA256 (1)");
  EXPECT_SHOWNAME(f, "lumo.sh.hashedid8", "HashedId8: 0x0102030405060708");
  EXPECT_SHOWNAME(f, "lumo.sh.gentime", "Generation Time: 2015-03-12 00:00:00.123456 (353203200123456)");
  EXPECT_SHOWNAME(f, "lumo.sh.itsaid", "Its AID: CAM (36)");
  EXPECT_SHOWNAME(f, "lumo.sh.pl.type", "Payload Type: signed (1)");
  EXPECT_FIELD(f, "lumo.sh.pl.datalen", std::to_string(cam_inner_packet().size()));

  EXPECT_FIELD_AT(f, "lumo.ch", kInner, 8);
  EXPECT_SHOWNAME(f, "lumo.nh", "0010 .... = Next Header: KEST-B (2)");
  EXPECT_FIELD_AT(f, "lumo.tsb", kInner + 8, 28);
  EXPECT_FIELD_AT(f, "kest.dport", kTransport, 2);
  EXPECT_FIELD(f, "kest.dport", "2001");

  EXPECT_FIELD_AT(f, "cam", kCam, static_cast<int>(rsu_cam().size()));
  EXPECT_FIELD(f, "cam.stationID", "1234567");
  EXPECT_SHOWNAME(f, "cam.stationType", "stationType: roadSideUnit (15)");
  EXPECT_HAS_FIELD(f, "cam.rsuContainerHighFrequency_element");

  const int trailer = kCam + static_cast<int>(rsu_cam().size());
  EXPECT_FIELD_AT(f, "lumo.st", trailer, 68);
  EXPECT_FIELD_AT(f, "lumo.sh.sig", trailer + 2, 66);
  EXPECT_SHOWNAME(f, "lumo.st.pka", "Public Key Alg: ecdsa nistp256 with sha256 (0)");

  // The secured packet appends its mark to what the CAM entry wrote, with and without a tree.
  EXPECT_COLUMNS(f, "CAM", "CAM StationID: 1234567[Secured]");
}

// ---------------------------------------------------------------- truncation

// The packet list reads as the detail view: the same columns with a tree, without one and in
// two passes, for either signer.
TEST(SignedMessages, ColumnsAreTheSameWithAndWithoutATree) {
  const struct {
    const char* what;
    Bytes frame;
    const char* protocol;
    const char* info;
  } cases[] = {
      {"CAM signed with a digest", signed_cam(), "CAM", "CAM StationID: 1234567[Secured]"},
      {"SARV signed with a certificate chain",
       signed_sarv_frame(tsb_single_hop(2, Bytes{0x07, 0xd2, 0x00, 0x00}.append(samples::roadworks_sarv()))), "SARV",
       "SARV StationID: 4001[Secured]"},
      {"unknown payload signed with a digest", signed_cam_frame(tsb_single_hop(0, Bytes{0x01, 0x02})),
       "GeoNetworking", "TSB Single Hop[Secured]"},
  };
  NamedFrames frames;
  for (const auto& c : cases) frames.push_back({c.what, c.frame});
  const Decoded d = decode_named(frames, {{"lumo", "kest", "cam", "sarv"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame& f = d[c.what];
    ITS_TRACE_FRAME(f);
    EXPECT_FALSE(f.malformed());
    EXPECT_COLUMNS(f, c.protocol, c.info);
  }
}

std::string cut_name(size_t n) { return "cut after " + std::to_string(n) + " bytes"; }

// The frame cut after every length from the secured packet's start on, each named after its length.
NamedFrames cuts_into_the_secured_packet(const Bytes& full) {
  NamedFrames cuts;
  for (size_t n = kSecured; n < full.size(); ++n) cuts.push_back({cut_name(n), full.prefix(n)});
  return cuts;
}

TEST(Truncation, SignedCamCutAtEveryByteIsMarkedAndKeepsWhatCameBefore) {
  const Bytes full = signed_cam();
  static const Decoded d = decode_named(cuts_into_the_secured_packet(full), cam_run());
  ASSERT_EQ(d.size(), full.size() - kSecured);
  for (size_t cut = kSecured; cut < full.size(); ++cut) {
    const Frame& f = d[cut_name(cut)];
    const int n = static_cast<int>(cut);
    SCOPED_TRACE(testing::Message() << "cut at " << n << "\n" << f.dump());
    EXPECT_TRUE(f.malformed());
    EXPECT_HAS_FIELD(f, "lumo.bh");
    if (n > kSecured) {
      EXPECT_HAS_FIELD(f, "lumo.sh.version");
    }
    if (n >= kInner) {
      EXPECT_HAS_FIELD(f, "lumo.sh.pl.datalen");
    }
    if (n >= kInner + 8) {
      EXPECT_HAS_FIELD(f, "lumo.ch");
    }
    if (n >= kCam) {
      EXPECT_HAS_FIELD(f, "kest.dport");
    }
  }
}

TEST(Truncation, ChainSignedFrameCutAtEveryByteIsMarked) {
  const Bytes full = signed_sarv_frame(tsb_single_hop(0, Bytes{0x01, 0x02, 0x03}));
  static const Decoded d = decode_named(cuts_into_the_secured_packet(full), {{"lumo"}});
  for (size_t n = kSecured; n < full.size(); ++n) {
    const Frame& f = d[cut_name(n)];
    EXPECT_TRUE(f.malformed()) << f.dump();
    EXPECT_COLUMNS(f, f.protocol, f.info);
    if (n > kSecured) {
      EXPECT_TRUE(f.has("lumo.sh.version")) << f.dump();
    }
  }
}

// ---------------------------------------------------------------- damaged input

// Frames with a few random bytes changed behind the Ethernet header; a fixed seed keeps
// the run reproducible. Every decoder loop and recursion must end and no host assertion
// may fire (the harness fails on any "Dissector bug" or a tshark that does not finish).
std::vector<Bytes> damaged_frames() {
  const std::vector<Bytes> originals = {
      signed_cam(),
      signed_sarv_frame(cam_inner_packet()),
      secured_frame(secured_packet(Bytes{}
                                       .append(signer_info(signer_certificate(authorization_ticket(kSignerDigest))))
                                       .append(generation_time(kGenerationTime))
                                       .append(generation_location(1, 2, 3))
                                       .append(Bytes{}.u8(4).u8(6).fill(6, 0xab))
                                       .append(its_aid(kAidCam)),
                                   cam_inner_packet(), signature_trailer(ecdsa_signature(0x51)))),
  };
  std::mt19937 random(20150312);
  std::vector<Bytes> frames;
  for (const Bytes& original : originals) {
    for (int variant = 0; variant < 1000; ++variant) {
      Bytes b = original;
      std::uniform_int_distribution<size_t> position(kSecured, b.size() - 1);
      const int flips = 1 + variant % 4;
      for (int k = 0; k < flips; ++k) {
        // Lengths and type bytes matter most; favour the values that stress them.
        static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x7f, 0x80, 0xbf,
                                                   0xc0, 0xdf, 0xe0, 0xef, 0xf0, 0xff, 0x20, 0x21};
        const size_t at = position(random);
        b[at] = variant % 2 ? kInteresting[random() % std::size(kInteresting)] : static_cast<uint8_t>(random());
      }
      frames.push_back(variant % 5 == 4 ? b.prefix(kSecured + random() % (b.size() - kSecured)) : b);
    }
  }
  return frames;
}

TEST(Damage, RandomByteChangesNeverTripTheHostOrHang) {
  const auto frames = damaged_frames();
  static const Decoded d = decode(frames, cam_run());
  EXPECT_EQ(d.size(), frames.size());
}

// Cut or damaged, the packet list reads as the detail view: the security header is walked
// alike with and without a tree, so the same inner packet is found and the same read fails.
// The message underneath is left to "data" here; its own columns are the message frame's.
TEST(Damage, PacketListReadsAsTheDetailView) {
  static const NamedFrames frames = [] {
    NamedFrames all;
    for (const Bytes& damaged : damaged_frames())
      all.push_back({"damaged frame " + std::to_string(all.size() + 1), damaged});
    for (auto& cut : cuts_into_the_secured_packet(signed_cam())) all.push_back(std::move(cut));
    return all;
  }();
  static const Decoded d = decode_named(frames, {{"lumo", "kest"}});
  ASSERT_EQ(d.size(), frames.size());
  for (const auto& [name, frame] : frames) {
    SCOPED_TRACE(testing::Message() << name << ": " << frame);
    const Frame& f = d[name];
    EXPECT_COLUMNS(f, f.protocol, f.info);
  }
}

// With a display filter the host builds a tree that it does not show; items are then
// faked, and cutting or extending them must stay harmless.
TEST(Damage, FilteredRunWithAnInvisibleTreeStaysQuiet) {
  std::vector<Bytes> frames = damaged_frames();
  frames.push_back(signed_cam());
  const Output out = tshark_raw(cam_run(), {"-r", "{pcap}", "-Y", "lumo.sh.gentime || lumo.st.opaquelen"}, frames);
  EXPECT_EQ(out.status, 0) << out.command << "\n" << out.err;
  EXPECT_EQ(out.err, "") << out.command;
  EXPECT_NE(out.out.find("[Secured]"), std::string::npos);
}

}  // namespace
