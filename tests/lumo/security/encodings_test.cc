// Variable-length integers, time renderings, ECC points, signatures and the trailer as they
// appear in decoded frames.
#include <string>
#include <vector>

#include "secured_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;

// The offsets below take this packet's size from here, but trailer_start() counts a single byte
// for the length in front of it, so the packet has to stay shorter than 128 bytes.
Bytes inner_packet() { return tsb_single_hop(0, Bytes{0xaa, 0xbb}); }

// Varies the header fields while payload and signature trailer stay the same, so a malformed frame
// points at how the fields were read.
Bytes frame_with_fields(const Bytes& fields) {
  return secured_frame(secured_packet(fields, inner_packet(), signature_trailer(ecdsa_signature(0x51))));
}

// The counterpart for trailers: the header is fixed to one two-byte Its AID field, which is what
// lets trailer_start() give a single offset for every trailer case.
Bytes frame_with_trailer(const Bytes& trailer) {
  return secured_frame(secured_packet(its_aid(kAidCam), inner_packet(), trailer));
}

// ---------------------------------------------------------------- variable-length integers

struct VarCase {
  Bytes encoding;
  // Decimal text, compared as it stands with the show text of the decoded field.
  const char* value;
  // Bytes the value occupies, and so the expected size of the field.
  int size;
};

// The leading one bits of the first byte tell how many bytes follow; the bits after them and the
// following bytes form the number, high byte first. In 0x80 0x80 one byte follows, and the 6 + 8
// value bits give 0x0080, or 128. In 0xc0 0x40 0x00 two follow and give 0x004000, or 16384. The
// cases sit at the edges of 7, 14, 21 and 28 value bits. 0xf0 has four leading ones, which none of
// these sizes covers, and is expected to read as 0 in 0 bytes.
const std::vector<VarCase>& var_cases() {
  static const std::vector<VarCase> cases = {
      {{0x7f}, "127", 1},
      {{0x80, 0x80}, "128", 2},
      {{0xbf, 0xff}, "16383", 2},
      {{0xc0, 0x40, 0x00}, "16384", 3},
      {{0xdf, 0xff, 0xff}, "2097151", 3},
      {{0xef, 0xff, 0xff, 0xff}, "268435455", 4},
      {{0xf0}, "0", 0},
  };
  return cases;
}

// The name is the lookup key in var_frames(), so building and reading a frame both go through this
// function and each case needs a name of its own.
std::string its_aid_frame_name(const VarCase& c) {
  return std::string("its aid ") + c.value + " in " + std::to_string(c.size) + " bytes";
}

std::string lengths_frame_name(unsigned size) { return "lengths in " + std::to_string(size) + " bytes"; }

// Decodes the frames of several tests in one run at first use. The result is static, so the frame
// references taken from it stay valid across tests.
const Decoded& var_frames() {
  static const Decoded d = [] {
    NamedFrames frames;
    // Its AID of every size, then a marker Its AID of 0x25.
    for (const auto& c : var_cases())
      frames.push_back({its_aid_frame_name(c), frame_with_fields(Bytes{0x05}.append(c.encoding).append(its_aid(kAidSarv)))});
    // Longer encodings of small lengths in the structure itself: header length and payload
    // data length in 2, 3 and 4 bytes.
    const Bytes fields = its_aid(kAidCam);
    // The packet is put together by hand here because both lengths need a forced size: 2 becomes
    // 80 02 in two bytes and c0 00 02 in three. One-byte lengths are already covered by the frames
    // above.
    for (unsigned size : {2u, 3u, 4u}) {
      frames.push_back({lengths_frame_name(size), secured_frame(Bytes{}
                                         .u8(kSecurityVersion)
                                         .append(var_length(static_cast<uint32_t>(fields.size()), size))
                                         .append(fields)
                                         .u8(1)
                                         .append(var_length(static_cast<uint32_t>(inner_packet().size()), size))
                                         .append(inner_packet())
                                         .append(signature_trailer(ecdsa_signature(0x51))))});
    }
    return decode_named(frames, {{"lumo"}});
  }();
  return d;
}

TEST(VarLength, ItsAidOfEverySize) {
  for (const VarCase& c : var_cases()) {
    const Frame& f = var_frames()[its_aid_frame_name(c)];
    SCOPED_TRACE(f.dump());
    const Field* aid = f.find("lumo.sh.itsaid");
    ASSERT_TRUE(aid);
    EXPECT_EQ(aid->show, c.value);
    // The version is at 18, the one-byte header length at 19 and the field type at 20, so the
    // value begins at 21.
    EXPECT_EQ(aid->pos, 21);
    EXPECT_EQ(aid->size, c.size);
    EXPECT_FALSE(f.malformed());
  }
}

// An Its AID holds up to 28 bits: values beyond 16 bits are shown and filtered alike.
TEST(VarLength, WideItsAidsCanBeFiltered) {
  // The same bytes are used twice: under a name for the rendering check, and as a plain list for
  // the filter runs. The order of the list gives the frame numbers expected below: 36 is frame 1,
  // 1048576 frame 2 and 268435455 frame 3.
  NamedFrames named;
  std::vector<Bytes> frames;
  for (uint32_t aid : {kAidCam, 1048576u, 268435455u}) {
    frames.push_back(frame_with_fields(its_aid(aid)));
    named.push_back({"its aid " + std::to_string(aid), frames.back()});
  }
  const Decoded d = decode_named(named, {{"lumo"}});
  EXPECT_SHOWNAME(d["its aid 1048576"], "lumo.sh.itsaid", "Its AID: Unknown (1048576)");
  const struct {
    const char* filter;
    const char* frames;
  } cases[] = {
      {"lumo.sh.itsaid == 1048576", "2\n"},
      {"lumo.sh.itsaid == 268435455", "3\n"},
      {"lumo.sh.itsaid > 65535", "2\n3\n"},
      {"lumo.sh.itsaid == 36", "1\n"},
  };
  for (const auto& c : cases) {
    const Output out =
        tshark_raw({{"lumo"}}, {"-r", "{pcap}", "-Y", c.filter, "-T", "fields", "-e", "frame.number"}, frames);
    // Checked before the output, so that a filter tshark rejects shows up with its command and
    // error text and not as a mere mismatch of frame numbers.
    ASSERT_EQ(out.status, 0) << out.command << "\n" << out.err;
    EXPECT_EQ(out.out, c.frames) << c.filter;
  }
}

// The fields are 05 f0 05 25 from offset 20. Type 5 at 20 reads its value at 21 and takes no
// bytes, so 0xf0 is read once more at 21, as type 240. That unknown type takes nothing beyond its
// own byte, and the marker's type 5 follows at 22. This makes three types out of two fields.
TEST(VarLength, ZeroSizeFormConsumesNothingSoItsByteIsReadAgainAsTheNextType) {
  const Frame& f = var_frames()["its aid 0 in 0 bytes"];
  ITS_TRACE_FRAME(f);
  const auto types = f.find_all("lumo.sh.header.type");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[1]->pos, 21);
  EXPECT_EQ(types[1]->showname, "Header Field: Unknown (240)");
  EXPECT_EQ(types[2]->pos, 22);
  EXPECT_EQ(types[2]->show, "5");
}

TEST(VarLength, LongerEncodingsOfSmallLengthsAreAcceptedAsTheyCome) {
  for (int size : {2, 3, 4}) {
    const Frame& f = var_frames()[lengths_frame_name(static_cast<unsigned>(size))];
    SCOPED_TRACE(f.dump());
    EXPECT_FIELD(f, "lumo.sh.len", "2");
    EXPECT_FIELD_AT(f, "lumo.sh.len", 19, size);
    EXPECT_FIELD(f, "lumo.sh.pl.datalen", std::to_string(inner_packet().size()));
    // Header length, the two bytes of fields and the payload type come first. With size 3 the
    // header length is at 19, the fields at 22, the payload type at 24 and the data length at 25.
    EXPECT_FIELD_AT(f, "lumo.sh.pl.datalen", 19 + size + 2 + 1, size);
    // The header item runs from the version through the payload data length and leaves out the
    // payload itself: 1 + 3 + 2 + 1 + 3 = 10 bytes for size 3.
    EXPECT_FIELD_AT(f, "lumo.sh", 18, 1 + size + 2 + 1 + size);
    EXPECT_HAS_FIELD(f, "lumo.tsb");
    EXPECT_HAS_FIELD(f, "lumo.sh.sig");
    EXPECT_FALSE(f.malformed());
  }
}

// ---------------------------------------------------------------- times

TEST(Times, GenerationAndExpirationTimesAcross2004And2015And2038And2106) {
  struct Case {
    uint64_t count;
    const char* showname;
  };
  // Counts are microseconds since the start of 2004, which is 1072915200 in Unix seconds.
  // 1074568448 seconds after it is Unix time 2147483648, the first that a signed 32-bit value
  // cannot hold, and 3222052096 gives 4294967296, the first past an unsigned one. The case just
  // below the signed limit checks that the microseconds do not round up into the next second.
  const Case generation[] = {
      {0, "Generation Time: 2004-01-01 00:00:00.000000 (0)"},
      {353203200123456, "Generation Time: 2015-03-12 00:00:00.123456 (353203200123456)"},
      {1074568447999999, "Generation Time: 2038-01-19 03:14:07.999999 (1074568447999999)"},
      {1074568448000000, "Generation Time: 2038-01-19 03:14:08.000000 (1074568448000000)"},
      {3222052096000000, "Generation Time: 2106-02-07 06:28:16.000000 (3222052096000000)"},
  };
  // Whole seconds from the same epoch. 2147483648 tests the count itself past the signed range,
  // and 4294967295 is the largest count that four bytes hold.
  const Case expiration[] = {
      {0, "Time: 2004-01-01 00:00:00 (0)"},
      {2147483648, "Time: 2072-01-19 03:14:08 (2147483648)"},
      {3222052096, "Time: 2106-02-07 06:28:16 (3222052096)"},
      {4294967295, "Time: 2140-02-07 06:28:15 (4294967295)"},
  };
  Bytes fields;
  for (const auto& c : generation) fields.append(generation_time(c.count));
  // Type byte 2, then the four-byte count. The cast loses nothing as long as the cases stay within
  // 32 bits.
  for (const auto& c : expiration) fields.u8(2).u32(static_cast<uint32_t>(c.count));
  static const Decoded d = decode(frame_with_fields(fields), {{"lumo"}});
  const Frame& f = only_frame(d);
  ITS_TRACE_FRAME(f);

  const auto gen = f.find_all("lumo.sh.gentime");
  // The loops pair fields with cases by index, in the order the fields were appended. A differing
  // count must stop the test here, before an index runs past the table.
  ASSERT_EQ(gen.size(), std::size(generation));
  for (size_t i = 0; i < gen.size(); ++i) {
    EXPECT_EQ(gen[i]->showname, generation[i].showname);
    EXPECT_EQ(gen[i]->show, std::to_string(generation[i].count));
    EXPECT_EQ(gen[i]->size, 8);
  }
  const auto exp = f.find_all("lumo.sh.exptime");
  ASSERT_EQ(exp.size(), std::size(expiration));
  for (size_t i = 0; i < exp.size(); ++i) {
    EXPECT_EQ(exp[i]->showname, expiration[i].showname);
    EXPECT_EQ(exp[i]->show, std::to_string(expiration[i].count));
    EXPECT_EQ(exp[i]->size, 4);
  }
}

// ---------------------------------------------------------------- signatures, points, trailer

struct TrailerCase {
  const char* name;
  // The complete trailer, with its leading length.
  Bytes trailer;
};

// Algorithm 0, the point under test and a 32-byte s. The filler 0x99 differs from the bytes used
// for the points, which makes a misplaced boundary easy to spot in a dump.
Bytes signature_with_point(const Bytes& point) { return Bytes{}.u8(0).append(point).fill(32, 0x99); }

// Where a trailer is written out by hand, its length counts the type byte but not itself: 11 is
// the type and 10 bytes, 4 is the type, a length byte and 2 bytes. A signature field takes 67
// bytes: type, algorithm, a 33-byte point and a 32-byte s. Two of them make 134, which already
// needs a two-byte length.
const std::vector<TrailerCase>& trailer_cases() {
  static const std::vector<TrailerCase> cases = {
      {"x-only point", signature_trailer(signature_with_point(ecc_point(0, 0x10)))},
      {"compressed point", signature_trailer(signature_with_point(ecc_point(2, 0x10)))},
      {"uncompressed point", signature_trailer(signature_with_point(ecc_point_uncompressed(0x10)))},
      {"point type 1", signature_trailer(signature_with_point(Bytes{}.u8(1).fill(32, 0x10).u8(5).fill(5, 0x20)))},
      {"unknown algorithm", signature_trailer(Bytes{}.u8(5).u8(3).append({0x01, 0x02, 0x03}))},
      {"type 0", Bytes{}.u8(11).u8(0).fill(10, 0x77)},
      {"type 0, nothing behind", Bytes{}.u8(1).u8(0)},
      {"type 3", Bytes{}.u8(4).u8(3).u8(2).append({0x0e, 0x0f})},
      {"two fields", var_length(2 * 67).u8(1).append(ecdsa_signature(0x51)).u8(1).append(ecdsa_signature(0x61))},
  };
  return cases;
}

const Decoded& trailers() {
  static const Decoded d = [] {
    NamedFrames frames;
    for (const auto& c : trailer_cases()) frames.push_back({c.name, frame_with_trailer(c.trailer)});
    return decode_named(frames, {{"lumo"}});
  }();
  return d;
}

// Bytes before the trailer: 18 up to the secured packet, then version, header length, the two-byte
// Its AID field, payload type, payload data length and the payload.
int trailer_start() { return 18 + 1 + 1 + 2 + 1 + 1 + static_cast<int>(inner_packet().size()); }

TEST(Trailer, SignaturesOfEachPointTypeAndAlgorithmConsumeTheirLayout) {
  struct Case {
    const char* name;
    int signature_size;
    const char* point_type;
  };
  // Sizes count from the algorithm byte. A point is its type byte and a 32-byte x, plus 32 bytes
  // of y when uncompressed; type 1 has a length byte and 5 bytes behind x, giving 39. An unknown
  // algorithm has no point at all, hence the null text.
  const Case cases[] = {
      {"x-only point", 1 + 33 + 32, "ECC Point Type: x-coordinate only (0)"},
      {"compressed point", 1 + 33 + 32, "ECC Point Type: compressed lsb y-0 (2)"},
      {"uncompressed point", 1 + 65 + 32, "ECC Point Type: uncompressed (4)"},
      {"point type 1", 1 + 39 + 32, "ECC Point Type: Unknown (1)"},
      {"unknown algorithm", 1 + 1 + 3, nullptr},
  };
  for (const auto& c : cases) {
    const Frame& f = trailers()[c.name];
    SCOPED_TRACE(testing::Message() << c.name << "\n" << f.dump());
    // The 2 stands for the trailer length and trailer type. The length stays a single byte because
    // even the longest case, 1 + 98, is below 128.
    EXPECT_FIELD_AT(f, "lumo.st", trailer_start(), 2 + c.signature_size);
    EXPECT_FIELD_AT(f, "lumo.sh.sig", trailer_start() + 2, c.signature_size);
    if (c.point_type) {
      EXPECT_SHOWNAME(f, "lumo.st.eccpointtype", c.point_type);
    }
    EXPECT_FALSE(f.malformed());  // the signature ends exactly where the frame does
  }
}

TEST(Trailer, PointOfTypeOneShowsItsLengthAndBytes) {
  const Frame& f = trailers()["point type 1"];
  ITS_TRACE_FRAME(f);
  const Field* sig = f.find("lumo.sh.sig");
  ASSERT_TRUE(sig);
  // Searched inside the signature item. x and s have fixed sizes, so the one length shown there
  // belongs to the bytes behind x.
  EXPECT_EQ(sig->find("lumo.st.opaquelen")->show, "5");
  const auto opaque = sig->find_all("lumo.st.opaque");
  ASSERT_EQ(opaque.size(), 3u);  // x, the 5 bytes, s
  EXPECT_EQ(opaque[1]->size, 5);
  EXPECT_EQ(opaque[2]->size, 32);
}

TEST(Trailer, SignatureOfUnknownAlgorithmIsALengthAndBytes) {
  const Frame& f = trailers()["unknown algorithm"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.st.pka", "Public Key Alg: Unknown (5)");
  EXPECT_FIELD(f, "lumo.st.opaquelen", "3");
  EXPECT_FIELD(f, "lumo.st.opaque", "01:02:03");
}

// The trailer is the last thing in the frame, so the bytes left after its type are also what its
// length announces: 11 - 1 = 10, starting behind the length and type bytes.
TEST(Trailer, TypeZeroShowsTheRestOfTheBufferAsOneOpaque) {
  {
    const Frame& f = trailers()["type 0"];
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.st.type", "Trailer Type: signer info (DRAFT!) (0)");
    const auto opaque = f.find("lumo.st")->find_all("lumo.st.opaque");
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0]->pos, trailer_start() + 2);
    EXPECT_EQ(opaque[0]->size, 10);
    EXPECT_FALSE(f.malformed());
  }
  {
    const Frame& f = trailers()["type 0, nothing behind"];
    ITS_TRACE_FRAME(f);
    const auto opaque = f.find("lumo.st")->find_all("lumo.st.opaque");
    // With no bytes left the item is still added, with size 0, and the frame does not count as
    // malformed.
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0]->size, 0);
    EXPECT_FALSE(f.malformed());
  }
}

TEST(Trailer, OtherTypesAreALengthAndBytes) {
  const Frame& f = trailers()["type 3"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.st.type", "Trailer Type: encryption parameters (DRAFT!) (3)");
  EXPECT_FIELD(f, "lumo.st.opaquelen", "2");
  EXPECT_FIELD(f, "lumo.st.opaque", "0e:0f");
  EXPECT_FALSE(f.malformed());
}

// The length covers both signature fields and is shown as it came, 134, but reading stops after
// the first 67 bytes. The second signature must neither appear nor make the frame malformed.
TEST(Trailer, OnlyTheFirstFieldIsShownWhateverTheLengthSays) {
  const Frame& f = trailers()["two fields"];
  ITS_TRACE_FRAME(f);
  EXPECT_FIELD(f, "lumo.st.len", "134");
  EXPECT_EQ(f.find_all("lumo.st.type").size(), 1u);
  EXPECT_EQ(f.find_all("lumo.sh.sig").size(), 1u);
  EXPECT_FALSE(f.malformed());
}

// ---------------------------------------------------------------- sizes of 65536 and more

// A chain whose first certificate has a key point and a signature of more than 64 KiB: the
// elements behind them must be read where they begin.
TEST(LargeSizes, PointKeyAndSignatureOf65536BytesOrMoreDoNotWrap) {
  // Cut to 16 bits, 65540 would become 4 and 65536 would become 0, so a wrapped size would make
  // the next element start inside the filler bytes.
  constexpr uint32_t kPointBytes = 65540;
  constexpr uint32_t kSignatureBytes = 65536;
  // Attribute type 0, algorithm 0, point type 1, a 32-byte x, a three-byte length and the filler:
  // 65578 bytes in all. Point type 1 is used because it carries a length of its own.
  const Bytes big_key = Bytes{}.u8(0).u8(0).u8(1).fill(32, 0x10).append(var_length(kPointBytes)).fill(kPointBytes, 0x11);
  // Algorithm 9 is not a known one, so the signature is read as a length and bytes and can be made
  // this large: 1 + 3 + 65536 bytes.
  const Bytes big_signature = Bytes{}.u8(9).append(var_length(kSignatureBytes)).fill(kSignatureBytes, 0x12);
  const Bytes first = certificate(signer_digest(kSignerDigest), 1, Bytes{},
                                  Bytes{}.append(big_key).append(assurance_level(0x41)), time_end(1000), big_signature);
  const Bytes second = root_certificate();
  static const Decoded d =
      decode(frame_with_fields(Bytes{}.append(signer_info(signer_chain({first, second}))).append(its_aid(kAidSarv))),
             {{"lumo"}});
  const Frame& f = only_frame(d);
  const Field* chain = f.find("lumo.sh.certchain");
  ASSERT_TRUE(chain);
  const int first_at = chain->pos;

  const Field* key = chain->find("lumo.sh.pubkey");
  ASSERT_TRUE(key);
  // The key item begins behind the attribute type byte, hence one byte less than was built.
  EXPECT_EQ(key->size, static_cast<int>(big_key.size()) - 1);
  const Field* level = chain->find("lumo.sh.assurelev");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->show, "0x41");
  // The extra byte is the type of the assurance level attribute, which stands between the key and
  // the level.
  EXPECT_EQ(level->pos, key->pos + key->size + 1);

  const auto sigs = chain->find_all("lumo.sh.sig");
  ASSERT_EQ(sigs.size(), 2u);
  EXPECT_EQ(sigs[0]->size, static_cast<int>(big_signature.size()));
  const auto versions = chain->find_all("lumo.sh.version");
  ASSERT_EQ(versions.size(), 2u);
  // Certificates follow each other without a gap and begin with their version, so the second
  // version lies exactly one certificate size behind the start of the chain. A wrap in either
  // large element would move it.
  EXPECT_EQ(versions[1]->pos, first_at + static_cast<int>(first.size()));
  EXPECT_SHOWNAME(f, "lumo.sh.subjecttype", "Subject Info: authorization ticket (1)");
  EXPECT_EQ(f.find_all("lumo.sh.subjecttype").back()->showname, "Subject Info: root ca (4)");
  EXPECT_HAS_FIELD(f, "lumo.tsb");
  EXPECT_FALSE(f.malformed());
}

}  // namespace
