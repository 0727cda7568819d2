// Signer information, certificates in both contexts, chains, subject attributes, validity
// restrictions and regions, and the bounds on nesting and on entry lists.
#include <string>
#include <vector>

#include "secured_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;

// Where the header fields start: behind the version and the header length, which takes
// two bytes once the fields reach 128 bytes.
int first_field(const Frame& f) {
  const Field* fields = f.find("lumo.sh.headers");
  // Thrown, not asserted: gtest's fatal assertions need a function returning void, and this one
  // returns a position. The test then fails with the dump in its message.
  if (!fields) throw std::runtime_error("no header fields\n" + f.dump());
  return fields->pos;
}

// The expert items of decoding, without verification's: the fixtures' certificates and
// signatures are not truly signed, which is not what these tests are about.
std::vector<Expert> decoding_experts(const Frame& f) {
  // Copies rather than filters in place, as the frame is shared by several tests.
  std::vector<Expert> experts;
  for (const Expert& e : f.experts()) {
    if (e.group != "Security") experts.push_back(e);
  }
  return experts;
}

// Signer info first, then an Its AID field of 0x25 (SARV) as a marker of where the walk
// went on.
Bytes frame_with_signer(const Bytes& signer) {
  // The signer info takes one byte for its header type, then the signer itself; the marker follows
  // directly, so its position tells how many bytes the signer was taken to have.
  const Bytes fields = Bytes{}.append(signer_info(signer)).append(its_aid(kAidSarv));
  return secured_frame(
      secured_packet(fields, tsb_single_hop(0, Bytes{0xaa}), signature_trailer(ecdsa_signature(0x51))));
}

// A certificate signed by digest, with the given attributes and restrictions.
Bytes test_certificate(const Bytes& attributes, const Bytes& restrictions, const Bytes& name = Bytes{}) {
  // The signer is a digest of fixed size and the subject type is 1, so the size varies with the
  // name, attributes and restrictions alone. With an empty name the attributes' length byte sits
  // 12 bytes in: version, signer kind, eight digest bytes, subject type and name length.
  return certificate(signer_digest(kSignerDigest), 1, name, attributes, restrictions, ecdsa_signature(0x21));
}

// The marker field behind the signer info.
const Field* marker(const Frame& f) {
  // The first header type is the signer info's own. With fewer than two, the walk lost the marker
  // and the result is null, which callers have to check.
  const auto types = f.find_all("lumo.sh.header.type");
  return types.size() >= 2 ? types[1] : nullptr;
}

// Checks both that the marker was read at pos and that the walk got past it to the trailer's
// signature and the payload. A failed ASSERT leaves just this helper, so the calling test carries
// on.
void expect_walk_goes_on_at(const Frame& f, int pos) {
  const Field* m = marker(f);
  ASSERT_TRUE(m) << f.dump();
  EXPECT_EQ(m->pos, pos) << f.dump();
  EXPECT_EQ(m->show, "5") << f.dump();
  EXPECT_HAS_FIELD(f, "lumo.sh.sig");
  EXPECT_HAS_FIELD(f, "lumo.tsb");
}

// Certificate nested `depth` deep through signers of kind "certificate".
Bytes nested_certificate(unsigned depth) {
  // Depth 1 is the root alone, and each round wraps what there is in one more certificate: depth 3
  // is the root inside a certificate inside another. The outermost one comes first in the bytes,
  // the root's own fields deepest within.
  Bytes cert = root_certificate();
  for (unsigned i = 1; i < depth; ++i) {
    cert = certificate(signer_certificate(cert), 1, Bytes{}, Bytes{}, time_end(400000000), ecdsa_signature(0x71));
  }
  return cert;
}

// ---------------------------------------------------------------- signer kinds

struct SignerCase {
  const char* name;
  Bytes signer;
  // A digest takes 1 + 8 bytes, one with another algorithm 1 + 1 + 8. The chain's two members make
  // 142 + 116 = 258 bytes, which is 128 or more, so its length takes two bytes and not one.
  int consumed;  // the kind byte included
};

const std::vector<SignerCase>& signer_cases() {
  static const std::vector<SignerCase> cases = {
      {"digest", signer_digest(kSignerDigest), 9},
      {"digest with other alg", Bytes{}.u8(4).u8(1).u64(0x1112131415161718), 10},
      {"self", signer_self(), 1},
      {"unknown kind", Bytes{0x05}, 1},
      {"empty chain", Bytes{}.u8(3).u8(0), 2},
      {"certificate", signer_certificate(authorization_ticket(kSignerDigest)), 1 + 142},
      {"chain", signer_chain({authorization_ticket(kSignerDigest), root_certificate()}), 1 + 2 + 142 + 116},
  };
  return cases;
}

const Decoded& signers() {
  // Built on first use and kept for the whole run: the cases are decoded together, and the tests
  // pick their frame by the case's name. Names must therefore be unique, and a renamed case needs
  // its lookups changed too.
  static const Decoded d = [] {
    NamedFrames frames;
    for (const auto& c : signer_cases()) frames.push_back({c.name, frame_with_signer(c.signer)});
    return decode_named(frames, {{"lumo"}});
  }();
  return d;
}

TEST(SignerInfo, EachKindConsumesItsLayout) {
  for (const SignerCase& c : signer_cases()) {
    SCOPED_TRACE(c.name);
    const Frame& f = signers()[c.name];
    // The extra 1 is the header type byte in front of the signer. For the digest the marker is due
    // at first_field + 1 + 9, ten bytes behind the start of the fields.
    expect_walk_goes_on_at(f, first_field(f) + 1 + c.consumed);
    EXPECT_FALSE(f.malformed()) << f.dump();
  }
}

TEST(SignerInfo, DigestKinds) {
  {
    const Frame& f = signers()["digest"];
    EXPECT_SHOWNAME(f, "lumo.sh.signinfotype", "SignerInfo Type: certificate digest with SHA256 (1)");
    // Two bytes precede the digest: the header type and the signer kind.
    EXPECT_FIELD_AT(f, "lumo.sh.hashedid8", first_field(f) + 2, 8);
  }
  {
    const Frame& f = signers()["digest with other alg"];
    EXPECT_SHOWNAME(f, "lumo.sh.signinfotype", "SignerInfo Type: certificate digest with other alg (4)");
    EXPECT_SHOWNAME(f, "lumo.sh.pk.algo", "Public Key Alg: ecdsa nistp256 (1)");
    EXPECT_SHOWNAME(f, "lumo.sh.hashedid8", "HashedId8: 0x1112131415161718");
  }
  EXPECT_SHOWNAME(signers()["self"], "lumo.sh.signinfotype", "SignerInfo Type: self (0)");
  EXPECT_NO_FIELD(signers()["self"], "lumo.sh.hashedid8");
}

TEST(SignerInfo, EmptyChainShowsAnEmptyChainItem) {
  const Frame& f = signers()["empty chain"];
  ITS_TRACE_FRAME(f);
  // Header type and signer kind come first, so the length byte is at offset 2 and the chain item,
  // though it covers no bytes, still stands at offset 3.
  EXPECT_FIELD_AT(f, "lumo.sh.certchain.length", first_field(f) + 2, 1);
  EXPECT_FIELD(f, "lumo.sh.certchain.length", "0");
  EXPECT_FIELD_AT(f, "lumo.sh.certchain", first_field(f) + 3, 0);
  EXPECT_TRUE(f.find("lumo.sh.certchain")->children.empty());
}

// ---------------------------------------------------------------- certificate in both contexts

TEST(Certificate, InSignerInfoHasItsOwnItemSpanningTheCertificate) {
  const Frame& f = signers()["certificate"];
  ITS_TRACE_FRAME(f);
  // The item starts behind the header type and the signer kind. No length precedes it, unlike in a
  // chain, so its extent comes from reading the certificate to its end.
  EXPECT_FIELD_AT(f, "lumo.sh.cert", first_field(f) + 2, 142);
  const Field* cert = f.find("lumo.sh.cert");
  ASSERT_TRUE(cert);
  EXPECT_TRUE(cert->find("lumo.sh.version"));
  EXPECT_TRUE(cert->find("lumo.sh.sig"));
  EXPECT_NO_FIELD(f, "lumo.sh.certchain");
  // time start and end in signer-info context
  EXPECT_SHOWNAME(f, "lumo.sh.starttime", "Time: 2015-03-12 00:00:00 (353203200)");
  // The field names depend on the context: here startendtime holds the end of the period, while in
  // a chain the same name holds its start. A display filter on it therefore matches different
  // times.
  EXPECT_SHOWNAME(f, "lumo.sh.startendtime", "Time: 2015-03-19 00:00:00 (353808000)");
  EXPECT_NO_FIELD(f, "lumo.sh.endtime");
}

TEST(Certificate, InChainHasNoItemOfItsOwnAndOtherTimeFields) {
  const Frame& f = signers()["chain"];
  ITS_TRACE_FRAME(f);
  EXPECT_NO_FIELD(f, "lumo.sh.cert");
  EXPECT_FIELD(f, "lumo.sh.certchain.length", "258");
  // Offset 4 is behind the header type, the signer kind and the two bytes of the length 258.
  EXPECT_FIELD_AT(f, "lumo.sh.certchain", first_field(f) + 4, 258);
  const Field* chain = f.find("lumo.sh.certchain");
  ASSERT_TRUE(chain);
  const auto versions = chain->find_all("lumo.sh.version");
  ASSERT_EQ(versions.size(), 2u);
  // The root begins right where the 142 bytes of the ticket stop, which shows that the first
  // member was read to its exact end.
  EXPECT_EQ(versions[1]->pos, first_field(f) + 4 + 142);
  EXPECT_EQ(chain->find_all("lumo.sh.sig").size(), 2u);
  // time start and end in chain context
  EXPECT_NO_FIELD(f, "lumo.sh.starttime");
  EXPECT_SHOWNAME(f, "lumo.sh.startendtime", "Time: 2015-03-12 00:00:00 (353203200)");
  const auto ends = f.find_all("lumo.sh.endtime");
  ASSERT_EQ(ends.size(), 2u);  // the ticket's end and the root's time end
  EXPECT_EQ(ends[0]->showname, "Time: 2015-03-19 00:00:00 (353808000)");
  // 4000000000 is beyond the range of a signed 32-bit number, so this also checks that times are
  // read as unsigned.
  EXPECT_EQ(ends[1]->showname, "Time: 2130-10-03 07:06:40 (4000000000)");
}

TEST(Certificate, TicketShowsItsSubjectAttributesAndRestrictions) {
  const Frame& f = signers()["certificate"];
  ITS_TRACE_FRAME(f);
  // Offsets from here count from the certificate's version byte, which lies behind the header type
  // and the signer kind.
  const int cert = first_field(f) + 2;
  EXPECT_SHOWNAME(f, "lumo.sh.subjecttype", "Subject Info: authorization ticket (1)");
  EXPECT_FIELD_AT(f, "lumo.sh.subjectattrlen", cert + 12, 1);
  // The 41 bytes are the key with its type, 1 + 34, the assurance level with its type, 2, and the
  // AID list, 4: type, length and two AIDs of one byte.
  EXPECT_FIELD(f, "lumo.sh.subjectattrlen", "41");
  // One byte of attribute length and one of attribute type lie between offset 12 and the key. Its
  // 34 bytes are the algorithm, the point type and 32 bytes of the compressed point.
  EXPECT_FIELD_AT(f, "lumo.sh.pubkey", cert + 14, 34);
  EXPECT_SHOWNAME(f, "lumo.st.eccpointtype", "ECC Point Type: compressed lsb y-0 (2)");
  EXPECT_SHOWNAME(f, "lumo.sh.assurelev", "Assurance Level: 0x60");
  const auto aids = f.find_all("lumo.st.aid");
  ASSERT_EQ(aids.size(), 2u);
  EXPECT_EQ(aids[0]->showname, "AID: 36");
  EXPECT_EQ(aids[1]->showname, "AID: 37");
  EXPECT_SHOWNAME(f, "lumo.sh.georegion", "Geographic Region: circle (1)");
  EXPECT_SHOWNAME(f, "lumo.sh.georegion.radius", "Circle Radius: 5000");
  EXPECT_HAS_FIELD(f, "lumo.sh.2dlocation");
}

TEST(Certificate, EmptySubjectNameShowsLengthZeroAndNoBytes) {
  const Frame& f = signers()["certificate"];
  const Field* cert = f.find("lumo.sh.cert");
  ASSERT_TRUE(cert);
  // version, kind, digest (8), subject type, then the name's length
  const Field* name_length = nullptr;
  // Other parts of a certificate may show a length under the same field name, so the name's length
  // is picked by its position: 1 + 1 + 8 + 1 = 11 bytes into the certificate.
  for (const Field& c : cert->children)
    if (c.name == "lumo.st.opaquelen" && c.pos == first_field(f) + 2 + 11) name_length = &c;
  ASSERT_TRUE(name_length) << f.dump();
  EXPECT_EQ(name_length->show, "0");
  // Looks just at the place where the name's bytes would start, since an opaque field elsewhere in
  // the certificate is no error.
  for (const Field& c : cert->children) EXPECT_FALSE(c.name == "lumo.st.opaque" && c.pos == first_field(f) + 2 + 12);
}

// ---------------------------------------------------------------- attributes and restrictions

struct CertificateCase {
  const char* name;
  Bytes attributes, restrictions;
};

// Every case ends with an assurance level attribute of 0x41 and a time-end restriction of
// 1000 behind what it tests, so a miscounted element shows as a missing or misplaced one.
const std::vector<CertificateCase>& certificate_cases() {
  // Empty braces stand for the part a case leaves out. The lengths inside are written by hand and
  // have to match the bytes behind them: the polygon's 24 is three locations of 8 bytes. A case
  // needs a name of its own, by which the tests find its frames.
  static const std::vector<CertificateCase> cases = {
      {"assurance 0x00", assurance_level(0x00), {}},
      {"assurance 0xe3", assurance_level(0xe3), {}},
      {"assurance 0x1c", assurance_level(0x1c), {}},
      {"attribute type 7", Bytes{0x07}, {}},
      {"encryption key, algorithm 1, uncompressed",
       Bytes{}.u8(1).u8(1).u8(0).append(ecc_point_uncompressed(0x33)), {}},
      {"verification key, unknown algorithm", Bytes{}.u8(0).u8(9).u8(3).append({1, 2, 3}), {}},
      {"reconstruction value", Bytes{}.u8(3).append(ecc_point(3, 0x44)), {}},
      {"its aid ssp list", Bytes{}.u8(33).u8(6).append({0x24, 0x02, 0xa1, 0xa2}).append({0x25, 0x00}), {}},
      {"priority its aid list", Bytes{}.u8(34).u8(4).append({0x24, 0x07, 0x25, 0x08}), {}},
      {"priority ssp list", Bytes{}.u8(35).u8(5).append({0x24, 0x07, 0x02, 0xb1, 0xb2}), {}},
      {"its aid list with a two-byte entry", Bytes{}.u8(32).u8(3).append({0x24, 0x80, 0x90}), {}},
      {"its aid list entry of size 0", Bytes{}.u8(32).u8(2).append({0xf0, 0xf1}), {}},
      {"its aid ssp list entry of size 0", Bytes{}.u8(33).u8(3).append({0xf0, 0xf0, 0x00}), {}},
      {"polygon of three points", {}, Bytes{}.u8(3).u8(3).u8(24)
                                          .append(location_2d(10, 20)).append(location_2d(30, 40)).append(location_2d(50, 60))},
      {"rectangle", {}, Bytes{}.u8(3).u8(2).u8(16).append(location_2d(1, 2)).append(location_2d(3, 4))},
      {"region id", {}, Bytes{}.u8(3).u8(4).u8(1).u16(276).append({0x81, 0x00})},
      {"region none", {}, Bytes{}.u8(3).u8(0)},
      {"restriction type 9", {}, Bytes{}.u8(9).u8(2).append({0xd1, 0xd2})},
      {"time start and duration", {}, Bytes{}.u8(2).u32(353203200).u16(0x2018)},
      {"empty restrictions and attributes", {}, {}},
  };
  return cases;
}

Bytes certificate_case_frame(const CertificateCase& c, bool in_chain) {
  // The same certificate is built again in cert_size(); the two expressions have to stay alike, or
  // the positions expected from the size no longer fit the frame.
  const Bytes cert = test_certificate(Bytes{}.append(c.attributes).append(assurance_level(0x41)),
                                      Bytes{}.append(c.restrictions).append(time_end(1000)));
  return frame_with_signer(in_chain ? signer_chain({cert}) : signer_certificate(cert));
}

// Every case twice, named after it and where its certificate sits.
std::string certificate_frame_name(std::string_view name, bool in_chain) {
  return std::string(name) + (in_chain ? " in chain" : " in signer info");
}

const Decoded& certificates() {
  static const Decoded d = [] {
    NamedFrames frames;
    // The context is part of the frame's name, so one case yields two frames that do not clash in
    // the lookup.
    for (bool in_chain : {false, true}) {
      for (const auto& c : certificate_cases())
        frames.push_back({certificate_frame_name(c.name, in_chain), certificate_case_frame(c, in_chain)});
    }
    return decode_named(frames, {{"lumo"}});
  }();
  return d;
}

const Frame& certificate_frame(std::string_view name, bool in_chain = false) {
  return certificates()[certificate_frame_name(name, in_chain)];
}

size_t cert_size(const CertificateCase& c) {
  // Gives the size of the whole certificate without the chain's length. For the case with empty
  // attributes and restrictions it is 87 bytes: 12 up to the name length, 1 + 2 for the
  // attributes, 1 + 5 for the restrictions and 66 for the signature.
  return test_certificate(Bytes{}.append(c.attributes).append(assurance_level(0x41)),
                          Bytes{}.append(c.restrictions).append(time_end(1000)))
      .size();
}

TEST(Certificate, EveryAttributeAndRestrictionConsumesItsLayout) {
  for (const CertificateCase& c : certificate_cases()) {
    for (bool in_chain : {false, true}) {
      const Frame& f = certificate_frame(c.name, in_chain);
      SCOPED_TRACE(testing::Message() << certificate_frame_name(c.name, in_chain) << "\n" << f.dump());
      const size_t size = cert_size(c);
      // A certificate in a signer info has no length in front. In a chain the length takes one
      // byte below 128 and two from there on: one for the 87 bytes of the empty case, two for the
      // uncompressed key's 155.
      const int chain_length_size = in_chain ? static_cast<int>(var_length(static_cast<uint32_t>(size)).size()) : 0;
      // The 2 stands for the header type and the signer kind. In a chain the empty case thus ends
      // at first_field + 2 + 1 + 87.
      const int cert_end = first_field(f) + 2 + chain_length_size + static_cast<int>(size);
      // The closing assurance level, time end and signature sit where they belong.
      const auto levels = f.find_all("lumo.sh.assurelev");
      // The last one is taken because several cases bring an assurance level of their own in front
      // of the closing one.
      ASSERT_FALSE(levels.empty());
      EXPECT_EQ(levels.back()->showname, "Assurance Level: 0x41");
      const auto ends = f.find_all("lumo.sh.endtime");
      ASSERT_FALSE(ends.empty());
      EXPECT_EQ(ends.back()->showname, "Time: 2004-01-01 00:16:40 (1000)");
      // Counted back from the end: 66 bytes of signature, and before them the four bytes of the
      // time. An element read a byte too long or too short would shift or lose this field.
      EXPECT_EQ(ends.back()->pos, cert_end - 66 - 4);
      const auto sigs = f.find_all("lumo.sh.sig");
      // One signature is the certificate's, the other the trailer's of the frame; the certificate
      // comes first.
      ASSERT_EQ(sigs.size(), 2u);
      EXPECT_EQ(sigs[0]->pos, cert_end - 66);
      // A missing marker becomes -1, which no expected position equals, so the check fails instead
      // of following a null pointer.
      EXPECT_EQ(marker(f) ? marker(f)->pos : -1, cert_end);
      // Only the entries of size 0 are marked (by their expert note); nothing runs past the data.
      const bool noted = std::string_view(c.name).find("size 0") != std::string_view::npos;
      // The expectation hangs on the case's name: a new case with "size 0" in its name is expected
      // to be marked, one without it is not.
      EXPECT_EQ(f.malformed(), noted);
    }
  }
}

TEST(Certificate, AssuranceLevelShowsOnlyTheBitGroupsThatAreSet) {
  struct Case {
    const char* name;
    bool levels, reserved, confidence;
  };
  // The byte splits into three, three and two bits. 0xe3 is 111 000 11, so levels and confidence
  // are set; 0x1c is 000 111 00, which sets the reserved bits alone; 0x00 leaves the item without
  // children.
  const Case cases[] = {
      {"assurance 0x00", false, false, false},
      {"assurance 0xe3", true, false, true},
      {"assurance 0x1c", false, true, false},
  };
  for (const auto& c : cases) {
    const Frame& f = certificate_frame(c.name);
    SCOPED_TRACE(c.name);
    const Field* level = f.find("lumo.sh.assurelev");  // the case's own, before the closing 0x41
    ASSERT_TRUE(level);
    EXPECT_EQ(level->find("lumo.sh.assurelev.flags.lbits") != nullptr, c.levels) << f.dump();
    EXPECT_EQ(level->find("lumo.sh.assurelev.flags.rbits") != nullptr, c.reserved) << f.dump();
    EXPECT_EQ(level->find("lumo.sh.assurelev.flags.cbits") != nullptr, c.confidence) << f.dump();
  }
}

TEST(Certificate, AttributeWithoutLayoutConsumesOnlyItsType) {
  const Frame& f = certificate_frame("attribute type 7");
  ITS_TRACE_FRAME(f);
  const auto types = f.find_all("lumo.sh.subjectattrtype");
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->showname, "Subject Attribute: Unknown (7)");
  // No length is assumed for an unknown attribute, so the very next byte is read as the type of
  // the closing assurance level.
  EXPECT_EQ(types[1]->pos, types[0]->pos + 1);
}

TEST(Certificate, PublicKeysOfEachAlgorithm) {
  {
    const Frame& f = certificate_frame("encryption key, algorithm 1, uncompressed");
    ITS_TRACE_FRAME(f);
    const Field* key = f.find("lumo.sh.pubkey");
    ASSERT_TRUE(key);
    // 67 bytes: the algorithm, the symmetric algorithm that an encryption key adds, the point type
    // and two coordinates of 32 bytes. The attribute's type byte lies outside.
    EXPECT_EQ(key->size, 67);
    EXPECT_SHOWNAME(f, "lumo.st.symmalgo", "Symmetric Algorithm: aes 128 ccm (0)");
    EXPECT_SHOWNAME(f, "lumo.st.eccpointtype", "ECC Point Type: uncompressed (4)");
    EXPECT_EQ(key->find_all("lumo.st.opaque").size(), 2u);
  }
  {
    const Frame& f = certificate_frame("verification key, unknown algorithm");
    ITS_TRACE_FRAME(f);
    const Field* key = f.find("lumo.sh.pubkey");
    ASSERT_TRUE(key);
    // With an unknown algorithm the key is read as a length and that many bytes: 1 for the
    // algorithm, 1 for the length and 3 for the data.
    EXPECT_EQ(key->size, 5);
    EXPECT_EQ(key->find("lumo.st.opaquelen")->show, "3");
    EXPECT_EQ(key->find("lumo.st.opaque")->show, "01:02:03");
  }
}

TEST(Certificate, ItsAidListsShowTheirEntries) {
  {
    const Frame& f = certificate_frame("its aid ssp list");
    ITS_TRACE_FRAME(f);
    const auto aids = f.find_all("lumo.st.aid");
    ASSERT_EQ(aids.size(), 2u);
    EXPECT_EQ(aids[0]->show, "36");
    EXPECT_EQ(aids[1]->show, "37");
    // the first entry's permissions, none for the second (m = 0)
    const Field* cert = f.find("lumo.sh.cert");
    std::vector<std::string> ssps;
    // The positions keep out opaque fields from the rest of the certificate. The upper bound of 3
    // takes in the second AID, its length byte and the place right behind, where an opaque item
    // for the empty permissions would show up.
    for (const Field& c : cert->children)
      if (c.name == "lumo.st.opaque" && c.pos > aids[0]->pos && c.pos < aids[1]->pos + 3) ssps.push_back(c.show);
    EXPECT_EQ(ssps, std::vector<std::string>{"a1:a2"});
  }
  {
    const Frame& f = certificate_frame("priority its aid list");
    ITS_TRACE_FRAME(f);
    // Entries are pairs of AID and priority, so the bytes 24 07 25 08 hold two of them, with the
    // priorities 7 and 8.
    const auto prios = f.find_all("lumo.sh.maxprio");
    ASSERT_EQ(prios.size(), 2u);
    EXPECT_EQ(prios[0]->show, "7");
    EXPECT_EQ(prios[1]->show, "8");
  }
  {
    const Frame& f = certificate_frame("priority ssp list");
    ITS_TRACE_FRAME(f);
    // One entry fills the five bytes: AID 24, priority 07, length 02 and the two permission bytes.
    EXPECT_FIELD(f, "lumo.sh.maxprio", "7");
    EXPECT_FIELD(f, "lumo.st.aid", "36");
  }
  {
    const Frame& f = certificate_frame("its aid list with a two-byte entry");
    const auto aids = f.find_all("lumo.st.aid");
    ASSERT_EQ(aids.size(), 2u) << f.dump();
    // The leading bits 10 of 0x80 announce a second byte. Without them 80 90 leaves 0x0090, which
    // is 144.
    EXPECT_EQ(aids[1]->show, "144");
    EXPECT_EQ(aids[1]->size, 2);
  }
}

TEST(Certificate, ListEntryThatConsumesNothingEndsTheListWithANote) {
  for (const char* name : {"its aid list entry of size 0", "its aid ssp list entry of size 0"}) {
    for (bool in_chain : {false, true}) {
      const Frame& f = certificate_frame(name, in_chain);
      SCOPED_TRACE(f.dump());
      EXPECT_TRUE(has_expert(f, "consumed no bytes"));
      // The entry that starts with 0xf0 is shown as AID 0 with no bytes taken. Reading on would
      // meet the same byte again without end, so the list stops there and what follows in it is
      // not shown.
      EXPECT_EQ(f.find_all("lumo.st.aid").size(), 1u);
      EXPECT_FIELD(f, "lumo.st.aid", "0");
      // The note marks the packet; the rest of the certificate is read behind the declared
      // list (see EveryAttributeAndRestrictionConsumesItsLayout).
      const auto experts = decoding_experts(f);
      // One note for the packet, not one for each byte left in the list.
      ASSERT_EQ(experts.size(), 1u);
      EXPECT_EQ(experts[0].group, "Malformed");
      EXPECT_EQ(experts[0].severity, "Warning");
      EXPECT_EQ(experts[0].name, "lumo.expert.no_progress");
    }
  }
}

TEST(Certificate, RegionsOfEachType) {
  {
    const Frame& f = certificate_frame("polygon of three points");
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.sh.georegion", "Geographic Region: polygon (3)");
    EXPECT_EQ(f.find_all("lumo.sh.2dlocation").size(), 3u);
    // both restrictions: the polygon and the closing time end
    EXPECT_EQ(f.find_all("lumo.sh.validityrestrtype").size(), 2u);
  }
  {
    const Frame& f = certificate_frame("rectangle");
    EXPECT_SHOWNAME(f, "lumo.sh.georegion", "Geographic Region: rectangle (2)");
    // A rectangle is two corners of 8 bytes, which fill its declared 16.
    EXPECT_EQ(f.find_all("lumo.sh.2dlocation").size(), 2u) << f.dump();
  }
  {
    const Frame& f = certificate_frame("region id");
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.sh.georegion.dict", "Region Dictionary: un_stats (1)");
    EXPECT_FIELD(f, "lumo.sh.georegion.id", "276");
    // 81 00 is a number of two bytes like 80 90 in the AID list: without the leading bits 10 it is
    // 0x0100, or 256.
    EXPECT_FIELD(f, "lumo.sh.georegion.local", "256");
    ASSERT_TRUE(f.find("lumo.sh.georegion.local"));
    EXPECT_EQ(f.find("lumo.sh.georegion.local")->size, 2);
  }
  EXPECT_SHOWNAME(certificate_frame("region none"), "lumo.sh.georegion", "Geographic Region: none (0)");
}

TEST(Certificate, UnknownRestrictionIsALengthAndBytes) {
  const Frame& f = certificate_frame("restriction type 9");
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.sh.validityrestrtype", "Validity Restriction: Unknown (9)");
  const auto types = f.find_all("lumo.sh.validityrestrtype");
  ASSERT_EQ(types.size(), 2u);
  // Type, length and the two bytes the length declares make 4, behind which the closing time end
  // is read.
  EXPECT_EQ(types[1]->pos, types[0]->pos + 4);
}

TEST(Certificate, TimeStartAndDurationShowsTheDurationAndReadsOnBehindIt) {
  {
    const Frame& f = certificate_frame("time start and duration");
    ITS_TRACE_FRAME(f);
    EXPECT_SHOWNAME(f, "lumo.sh.starttime", "Time: 2015-03-12 00:00:00 (353203200)");
    // The duration is shown as its raw 16 bits, unit bits included, and not converted to a span of
    // time.
    EXPECT_SHOWNAME(f, "lumo.sh.duration", "Duration: 0x2018");
    EXPECT_NO_FIELD(f, "lumo.sh.startduration");
  }
  {
    const Frame& f = certificate_frame("time start and duration", true);
    ITS_TRACE_FRAME(f);
    // In a chain the start goes by another field name than in a signer info, though the bytes and
    // the time shown are the same.
    EXPECT_SHOWNAME(f, "lumo.sh.startduration", "Time: 2015-03-12 00:00:00 (353203200)");
    EXPECT_HAS_FIELD(f, "lumo.sh.duration");
    EXPECT_NO_FIELD(f, "lumo.sh.starttime");
  }
}

// ---------------------------------------------------------------- nesting

const Decoded& nesting() {
  // The depth counts the outermost certificate as 1. The chains lie on both sides of the limit of
  // 8 and far beyond it; the signer certificates show what differs when no length tells where the
  // outermost one ends.
  static const Decoded d = decode_named(
      {
          {"chain 8 deep", frame_with_signer(signer_chain({nested_certificate(8)}))},
          {"chain 9 deep", frame_with_signer(signer_chain({nested_certificate(9)}))},
          {"chain 40 deep", frame_with_signer(signer_chain({nested_certificate(40)}))},
          {"signer certificate 2 deep", frame_with_signer(signer_certificate(nested_certificate(2)))},
          {"signer certificate 9 deep", frame_with_signer(signer_certificate(nested_certificate(9)))},
          {"signer certificate 10 deep", frame_with_signer(signer_certificate(nested_certificate(10)))},
      },
      {{"lumo"}});
  return d;
}

TEST(Certificate, NestingUpToEightDeepDecodesCompletely) {
  const Frame& f = nesting()["chain 8 deep"];
  ITS_TRACE_FRAME(f);
  EXPECT_EQ(f.find_all("lumo.sh.version").size(), 1u + 8u);  // security header and eight certificates
  // Signatures stand last in a certificate, behind the nested one, so finding all eight means that
  // reading returned through every level.
  EXPECT_EQ(f.find("lumo.sh.certchain")->find_all("lumo.sh.sig").size(), 8u);
  EXPECT_TRUE(decoding_experts(f).empty());
  EXPECT_FALSE(f.malformed());
}

TEST(Certificate, DeeperNestingStopsWithANoteAndTheWalkGoesOnBehindTheChain) {
  for (const char* name : {"chain 9 deep", "chain 40 deep"}) {
    const Frame& f = nesting()[name];
    SCOPED_TRACE(f.dump());
    EXPECT_TRUE(has_expert(f, "nested deeper than 8"));
    EXPECT_EQ(f.find_all("lumo.sh.version").size(), 1u + 8u);
    // The eight versions are read on the way down, but the stop at the ninth certificate comes
    // before any of the enclosing ones has reached its signature.
    EXPECT_EQ(f.find("lumo.sh.certchain")->find_all("lumo.sh.sig").size(), 0u);
    // The chain's length tells where it ends, so the marker behind it is still found. A depth of
    // 40 gives the same result as 9, since reading stops at the same level.
    const auto aids = f.find_all("lumo.sh.itsaid");
    ASSERT_EQ(aids.size(), 1u);
    EXPECT_EQ(aids[0]->showname, "Its AID: SARV (37)");
    EXPECT_HAS_FIELD(f, "lumo.tsb");
  }
}

TEST(Certificate, CertificateSignerInsideASignerInfoCertificateIsDecodedLikeAChainMember) {
  const Frame& f = nesting()["signer certificate 2 deep"];
  ITS_TRACE_FRAME(f);
  const Field* cert = f.find("lumo.sh.cert");
  ASSERT_TRUE(cert);
  // The item covers the nested root as well, as that lies inside the outer certificate's signer
  // part.
  EXPECT_EQ(cert->size, static_cast<int>(nested_certificate(2).size()));
  EXPECT_SHOWNAME(f, "lumo.sh.signinfotype", "SignerInfo Type: certificate (2)");
  EXPECT_EQ(cert->find_all("lumo.sh.version").size(), 2u);
  EXPECT_EQ(cert->find_all("lumo.sh.sig").size(), 2u);
  // the nested root's time end is a chain member's, the outer one's too (time end has one field)
  EXPECT_EQ(cert->find_all("lumo.sh.endtime").size(), 2u);
  EXPECT_FALSE(f.malformed());
  // The outer certificate has no length, so the marker is found at the right place just when the
  // nested root was read to its exact end too.
  expect_walk_goes_on_at(f, first_field(f) + 2 + static_cast<int>(nested_certificate(2).size()));

  const Frame& deep = nesting()["signer certificate 9 deep"];
  EXPECT_TRUE(has_expert(deep, "nested deeper than 8")) << deep.dump();
}

// A certificate of a signer info has no length of its own: cut short at the depth limit, it
// takes the rest of the header fields (the marker behind it included), and the walk goes on
// with the payload as the header's length says.
TEST(Certificate, SignerInfoCertificateStoppedAtTheDepthLimitTakesTheRestOfTheHeader) {
  for (const char* name : {"signer certificate 9 deep", "signer certificate 10 deep"}) {
    const Frame& f = nesting()[name];
    ITS_TRACE_FRAME(f);
    EXPECT_TRUE(has_expert(f, "nested deeper than 8"));
    // One header type is the signer info's. A second would mean that bytes of the broken-off
    // certificate, or the marker, had been read as a field.
    EXPECT_EQ(f.find_all("lumo.sh.header.type").size(), 1u) << "nothing of the certificate read as header fields";
    EXPECT_SHOWNAME(f, "lumo.sh.pl.type", "Payload Type: signed (1)");
    // The payload's length matches the packet that was put in, which shows that reading resumed at
    // the end given by the header length and not somewhere within the certificate.
    EXPECT_FIELD(f, "lumo.sh.pl.datalen", std::to_string(tsb_single_hop(0, Bytes{0xaa}).size()));
    EXPECT_HAS_FIELD(f, "lumo.tsb");
    EXPECT_HAS_FIELD(f, "lumo.st");
    EXPECT_EQ(f.info, "TSB Single Hop[Secured]") << "the inner packet decoded, no read past the end";
  }
}

}  // namespace
