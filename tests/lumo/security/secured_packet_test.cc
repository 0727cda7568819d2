// The secured packet: security header, header-field walk, inner packet, where the trailer
// is looked for, and the Info column.
#include <string>
#include <vector>

#include "secured_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;

// Offsets in the frame: Ethernet (14) and basic header (4) come first.
constexpr int kSecured = 18;
constexpr int kFirstField = kSecured + 2;  // behind version and a one-byte header length

const Bytes& data_payload() {
  static const Bytes payload{0x07, 0xd1, 0x00, 0x00, 0xaa, 0xbb};
  return payload;
}

// Next header 0 has no transport entry, so the payload goes to "data".
Bytes inner_packet() { return tsb_single_hop(0, data_payload()); }

Bytes trailer() { return signature_trailer(ecdsa_signature(0x51)); }

Bytes frame_with_fields(const Bytes& fields, uint8_t payload_type = 1) {
  return secured_frame(secured_packet(fields, inner_packet(), trailer(), payload_type));
}

// ---------------------------------------------------------------- typical packets

// The inner common header declares 4 payload bytes fewer than the payload data length holds;
// those 4 bytes start a trailer of type 0 (rest of the buffer as opaque).
Bytes short_inner_packet_frame() {
  Bytes inner = tsb_single_hop(0, Bytes{0x11, 0x22}.append({0x02, 0x00, 0xde, 0xad}));
  inner[5] = 2;  // payload length 2 instead of 6
  return secured_frame(secured_packet(its_aid(kAidCam), inner, trailer()));
}

// The payload data length reaches 20 bytes past the captured data; no trailer.
Bytes past_the_capture_frame() {
  Bytes secured = secured_packet(its_aid(kAidCam), inner_packet(), Bytes{});
  const size_t datalen_at = 1 + 1 + 2 + 1;
  secured[datalen_at] = static_cast<uint8_t>(inner_packet().size() + 20);
  return secured_frame(secured);
}

NamedFrames typical_frames() {
  return {
      {"digest", signed_cam_frame(inner_packet())},
      {"certificate", frame_with_fields(Bytes{}
                                            .append(signer_info(signer_certificate(authorization_ticket(kSignerDigest))))
                                            .append(generation_time(kGenerationTime))
                                            .append(its_aid(kAidCam)))},
      {"chain", signed_sarv_frame(inner_packet())},
      {"empty header", frame_with_fields(Bytes{})},
      {"encrypted", frame_with_fields(its_aid(kAidCam), 2)},
      {"short inner packet", short_inner_packet_frame()},
      {"past the capture", past_the_capture_frame()},
  };
}

const Decoded& typical() {
  static const Decoded d = decode_named(typical_frames(), {{"lumo"}});
  return d;
}

TEST(SecuredPacket, DigestSignedPacketShowsHeaderInnerPacketAndTrailer) {
  const Frame& f = typical()["digest"];
  ITS_TRACE_FRAME(f);
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "lumo.sh.version", "2");
  EXPECT_FIELD(f, "lumo.sh.len", "21");  // 1 + 9 + 1 + 8 + 1 + 1
  EXPECT_FIELD_AT(f, "lumo.sh.headers", kFirstField, 21);
  EXPECT_FIELD(f, "lumo.sh.signinfotype", "1");
  EXPECT_SHOWNAME(f, "lumo.sh.hashedid8", "HashedId8: 0x0102030405060708");
  EXPECT_SHOWNAME(f, "lumo.sh.gentime", "Generation Time: 2015-03-12 00:00:00.123456 (353203200123456)");
  EXPECT_FIELD(f, "lumo.sh.gentime", "353203200123456");
  EXPECT_SHOWNAME(f, "lumo.sh.itsaid", "Its AID: CAM (36)");
  EXPECT_SHOWNAME(f, "lumo.sh.pl.type", "Payload Type: signed (1)");
  EXPECT_FIELD(f, "lumo.sh.pl.datalen", std::to_string(inner_packet().size()));

  // The inner packet decodes as in an unsecured frame, from its own buffer.
  EXPECT_FIELD_AT(f, "lumo.ch", kFirstField + 21 + 2, 8);
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_FIELD(f, "data.data", "07:d1:00:00:aa:bb");

  EXPECT_FIELD_AT(f, "lumo.st", kFirstField + 21 + 2 + 42, 68);
  EXPECT_FIELD(f, "lumo.st.len", "67");
  EXPECT_SHOWNAME(f, "lumo.st.type", "Trailer Type: signature (1)");
  EXPECT_FIELD_AT(f, "lumo.sh.sig", kFirstField + 21 + 2 + 42 + 2, 66);
  ASSERT_TRUE(f.find("lumo.sh.sig"));
  EXPECT_EQ(f.find("lumo.sh.sig")->find_all("lumo.st.opaque").size(), 2u);  // R.x and s
}

// The packet list reads as the detail view: without a tree the inner packet is found through
// the declared header length and decoded for its columns.
TEST(SecuredPacket, InfoColumnEndsInSecuredWithAndWithoutATree) {
  for (const char* name : {"digest", "certificate", "chain", "empty header", "encrypted"}) {
    const Frame& f = typical()[name];
    SCOPED_TRACE(f.dump());
    EXPECT_COLUMNS(f, "GeoNetworking", "TSB Single Hop[Secured]");
  }
}

TEST(SecuredPacket, SecureHeaderSpansVersionThroughPayloadDataLength) {
  struct Case {
    const char* frame;
    int size;
  };
  const Case cases[] = {
      {"digest", 1 + 1 + 21 + 1 + 1},
      {"chain", 1 + 2 + 284 + 1 + 1},  // two-byte header length
      {"empty header", 1 + 1 + 0 + 1 + 1},
  };
  for (const auto& c : cases) {
    const Frame& f = typical()[c.frame];
    SCOPED_TRACE(f.dump());
    EXPECT_FIELD_AT(f, "lumo.sh", kSecured, c.size);
  }
}

TEST(SecuredPacket, EmptyHeaderGivesEmptyHeaderFieldsAndPayloadTypeRightBehindTheLength) {
  const Frame& f = typical()["empty header"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "lumo.sh.headers", kFirstField, 0);
  EXPECT_NO_FIELD(f, "lumo.sh.header.type");
  EXPECT_FIELD_AT(f, "lumo.sh.pl.type", kFirstField, 1);
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_FALSE(f.malformed());
}

TEST(SecuredPacket, EncryptedPayloadIsDecodedLikeASignedOne) {
  const Frame& f = typical()["encrypted"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.sh.pl.type", "Payload Type: encrypted (2)");
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_HAS_FIELD(f, "lumo.sh.sig");
  EXPECT_FALSE(f.malformed());
}

TEST(SecuredPacket, TrailerIsLookedForWhereTheInnerPacketEnds) {
  const Frame& f = typical()["short inner packet"];
  ITS_TRACE_FRAME(f);
  const int inner_start = kFirstField + 2 + 2;  // its aid field, payload type and data length
  EXPECT_FIELD(f, "lumo.pl", "2");
  ASSERT_TRUE(f.find("lumo.st"));
  EXPECT_EQ(f.find("lumo.st")->pos, inner_start + 36 + 2);
  EXPECT_SHOWNAME(f, "lumo.st.type", "Trailer Type: signer info (DRAFT!) (0)");
  EXPECT_NO_FIELD(f, "lumo.sh.sig");
}

TEST(SecuredPacket, PayloadDataLengthPastTheCapturedDataStillShowsTheInnerPacket) {
  const Frame& f = typical()["past the capture"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD(f, "lumo.sh.pl.datalen", std::to_string(inner_packet().size() + 20));
  EXPECT_HAS_FIELD(f, "lumo.ch");
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_FIELD(f, "data.data", "07:d1:00:00:aa:bb");
  EXPECT_EQ(f.info, "TSB Single Hop[Secured][Malformed Packet]");  // the trailer lies past the captured data
  EXPECT_TRUE(f.malformed());
}

// ---------------------------------------------------------------- header fields

// Each case is one header field followed by an Its AID field of 0x25 (SARV): the marker's
// type byte must stand right behind the bytes that the field consumed.
struct HeaderFieldCase {
  const char* name;
  Bytes field;
  int consumed;  // type byte included
};

const std::vector<HeaderFieldCase>& header_field_cases() {
  static const std::vector<HeaderFieldCase> cases = {
      {"generation time", generation_time(0), 9},
      {"generation time with confidence", Bytes{}.u8(1).u64(kGenerationTime).u8(7), 10},
      {"expiration", Bytes{}.u8(2).u32(4294967295u), 5},
      {"generation location", generation_location(-5000000, 488566000, 35), 11},
      {"digests, count 3", Bytes{}.u8(4).u8(3).append({0x01, 0x02, 0x03}), 5},
      {"digests, count 7", Bytes{}.u8(4).u8(7).append({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}), 9},
      {"digests, count 0", Bytes{}.u8(4).u8(0), 2},
      {"its aid in two bytes", Bytes{}.u8(5).append({0x80, 0x24}), 3},
      {"trust data", Bytes{}.u8(6).u8(0x05), 2},
      {"trust data, two-byte integer", Bytes{}.u8(6).append({0x81, 0x00}), 3},
      {"certificate request", Bytes{}.u8(7).u8(3).append({0xc1, 0xc2, 0xc3}), 5},
      {"encryption parameters", Bytes{0x81}, 1},
      {"recipient info", Bytes{0x82}, 1},
      {"unknown type", Bytes{0xc8}, 1},
  };
  return cases;
}

const Decoded& header_fields() {
  static const Decoded d = [] {
    NamedFrames frames;
    for (const auto& c : header_field_cases())
      frames.push_back({c.name, frame_with_fields(Bytes{}.append(c.field).append(its_aid(kAidSarv)))});
    return decode_named(frames, {{"lumo"}});
  }();
  return d;
}

TEST(HeaderFields, EachFieldConsumesItsLayoutAndTheWalkGoesOnBehindIt) {
  for (const HeaderFieldCase& c : header_field_cases()) {
    const Frame& f = header_fields()[c.name];
    SCOPED_TRACE(testing::Message() << c.name << "\n" << f.dump());
    const auto types = f.find_all("lumo.sh.header.type");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[1]->pos, kFirstField + c.consumed);
    EXPECT_EQ(types[1]->show, "5");
    const auto aids = f.find_all("lumo.sh.itsaid");
    ASSERT_FALSE(aids.empty());
    EXPECT_EQ(aids.back()->showname, "Its AID: SARV (37)");
    EXPECT_HAS_FIELD(f, "lumo.tsb");
    EXPECT_HAS_FIELD(f, "lumo.sh.sig");
    EXPECT_FALSE(f.malformed());
  }
}

TEST(HeaderFields, GenerationTimeWithConfidenceShowsTheTimeThenStdDev) {
  const Frame& f = header_fields()["generation time with confidence"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.sh.gentime", "Generation Time: 2015-03-12 00:00:00.123456 (353203200123456)");
  EXPECT_FIELD_AT(f, "lumo.sh.gentime.stddev", kFirstField + 9, 1);
  EXPECT_FIELD(f, "lumo.sh.gentime.stddev", "7");
}

TEST(HeaderFields, ExpirationCountIsShownUnsignedWithItsTrueDate) {
  const Frame& f = header_fields()["expiration"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.sh.exptime", "Time: 2140-02-07 06:28:15 (4294967295)");
  EXPECT_FIELD(f, "lumo.sh.exptime", "4294967295");
}

TEST(HeaderFields, GenerationLocationShowsLatitudeLongitudeAndElevation) {
  const Frame& f = header_fields()["generation location"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD_AT(f, "lumo.sh.3dlocation", kFirstField + 1, 10);
  EXPECT_SHOWNAME(f, "lumo.area.lat", "Latitude: 00°30'0.00\"S (-5000000)");
  EXPECT_SHOWNAME(f, "lumo.area.long", "Longitude: 48°51'23.76\"E (488566000)");
  EXPECT_SHOWNAME(f, "lumo.area.elev", "Elevation: 35 meter(s)");
  EXPECT_FIELD_AT(f, "lumo.area.elev", kFirstField + 9, 2);
}

TEST(HeaderFields, DigestRequestShowsOneHashedId3PerThreeBytes) {
  {
    const Frame& f = header_fields()["digests, count 3"];
    ITS_TRACE_FRAME(f);
    ASSERT_EQ(f.find_all("lumo.sh.hashedid3").size(), 1u);
    EXPECT_SHOWNAME(f, "lumo.sh.hashedid3", "HashedId3: 0x010203");
    EXPECT_FIELD_AT(f, "lumo.sh.hashedid3", kFirstField + 2, 3);
  }
  {
    const Frame& f = header_fields()["digests, count 7"];
    ITS_TRACE_FRAME(f);
    const auto digests = f.find_all("lumo.sh.hashedid3");
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[1]->showname, "HashedId3: 0x040506");
    // The rest that is no whole digest is shown as it is.
    const Field* rest = f.find("lumo.sh.headers")->find("lumo.st.opaque");
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->pos, kFirstField + 8);
    EXPECT_EQ(rest->size, 1);
  }
  EXPECT_NO_FIELD(header_fields()["digests, count 0"], "lumo.sh.hashedid3");
}

TEST(HeaderFields, ItsAidInTwoBytes) {
  const Frame& f = header_fields()["its aid in two bytes"];
  ITS_TRACE_FRAME(f);
  const auto aids = f.find_all("lumo.sh.itsaid");
  ASSERT_EQ(aids.size(), 2u);
  EXPECT_EQ(aids[0]->showname, "Its AID: CAM (36)");
  EXPECT_EQ(aids[0]->size, 2);
}

TEST(HeaderFields, TrustDataShowsItsLeadingIntegerAsALength) {
  {
    const Frame& f = header_fields()["trust data"];
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.st.opaquelen", "Length: 5");
    EXPECT_FIELD_AT(f, "lumo.st.opaquelen", kFirstField + 1, 1);
    EXPECT_EQ(f.find("lumo.sh.headers")->find("lumo.st.opaque"), nullptr);
  }
  {
    const Frame& f = header_fields()["trust data, two-byte integer"];
    ITS_TRACE_FRAME(f);
    EXPECT_FIELD(f, "lumo.st.opaquelen", "256");
    EXPECT_FIELD_AT(f, "lumo.st.opaquelen", kFirstField + 1, 2);
  }
}

TEST(HeaderFields, CertificateRequestShowsLengthAndBytes) {
  const Frame& f = header_fields()["certificate request"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD(f, "lumo.st.opaquelen", "3");
  const Field* bytes = f.find("lumo.sh.headers")->find("lumo.st.opaque");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->show, "c1:c2:c3");
}

TEST(HeaderFields, TypesWithoutLayoutShowTheirTypeOnly) {
  EXPECT_SHOWNAME(header_fields()["encryption parameters"], "lumo.sh.header.type",
                  "Header Field: Encryption Parameters (129)");
  EXPECT_SHOWNAME(header_fields()["recipient info"], "lumo.sh.header.type", "Header Field: Recipient Info (130)");
  EXPECT_SHOWNAME(header_fields()["unknown type"], "lumo.sh.header.type", "Header Field: Unknown (200)");
}

// A last field that overruns the declared header length ends the walk; the payload is read
// where the walk ended, not at the declared end.
TEST(HeaderFields, PayloadIsReadWhereTheWalkEnded) {
  static const Decoded d = [] {
    Bytes fields = Bytes{}.append(its_aid(kAidCam)).append(generation_time(kGenerationTime));
    Bytes secured = secured_packet(fields, inner_packet(), trailer());
    secured[1] = 3;  // header length 3: the generation time starts within it and runs 7 bytes past
    return decode(secured_frame(secured), {{"lumo"}});
  }();
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD(f, "lumo.sh.len", "3");
  EXPECT_HAS_FIELD(f, "lumo.sh.gentime");
  EXPECT_FIELD_AT(f, "lumo.sh.pl.type", kFirstField + 2 + 9, 1);
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_FALSE(f.malformed());
}

}  // namespace

// ---------------------------------------------------------------- packet list

// Header fields whose declared length is not what they consume: the packet list must show
// the inner packet that the details show, which lies where the walk over the fields ends.
struct MisdeclaredCase {
  const char* name;
  Bytes fields;
  uint32_t declared_length;
  const char* info;
};

const std::vector<MisdeclaredCase>& misdeclared_cases() {
  const Bytes aid_and_time = Bytes{}.append(its_aid(kAidCam)).append(generation_time(kGenerationTime));
  static const std::vector<MisdeclaredCase> cases = {
      // Overruns: the last field reaches past the declared end.
      {"generation time under a length of 5", generation_time(kGenerationTime), 5, "TSB Single Hop[Secured]"},
      {"its aid and generation time under a length of 3", aid_and_time, 3, "TSB Single Hop[Secured]"},
      {"certificate under a length of 10", signer_info(signer_certificate(authorization_ticket(kSignerDigest))), 10,
       "TSB Single Hop[Secured]"},
      {"certificate chain under a length of 1",
       signer_info(signer_chain({authorization_ticket(kSignerDigest), root_certificate()})), 1,
       "TSB Single Hop[Secured]"},
      // Underrun: the walk reads the payload type as a generation time with confidence and
      // the inner packet's first bytes as its content, so it finds no inner packet.
      {"its aid and generation time under a length of 14", aid_and_time, 14, "Secured[Secured]"},
  };
  return cases;
}

// The header length written over the one-byte length the builder put behind the version.
Bytes misdeclared_frame(const MisdeclaredCase& c) {
  Bytes secured = secured_packet(c.fields, inner_packet(), trailer());
  Bytes length = var_length(c.declared_length);
  Bytes patched = Bytes{}.u8(secured[0]).append(length);
  const size_t fields_at = 1 + var_length(static_cast<uint32_t>(c.fields.size())).size();
  for (size_t i = fields_at; i < secured.size(); ++i) patched.u8(secured[i]);
  return secured_frame(patched);
}

TEST(PacketList, ShowsTheInnerPacketWhereTheWalkEndsWhateverTheDeclaredLength) {
  NamedFrames frames;
  for (const auto& c : misdeclared_cases()) frames.push_back({c.name, misdeclared_frame(c)});
  const Decoded d = decode_named(frames, {{"lumo"}});
  for (const MisdeclaredCase& c : misdeclared_cases()) {
    SCOPED_TRACE(c.name);
    const Frame& f = d[c.name];
    ITS_TRACE_FRAME(f);
    EXPECT_FIELD(f, "lumo.sh.len", std::to_string(c.declared_length));
    EXPECT_COLUMNS(f, "GeoNetworking", c.info);
  }
}
