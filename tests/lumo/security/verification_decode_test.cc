// Signature verification as tshark shows it: the generated items under the trailer, their
// expert items, certificates learnt from earlier frames, the trust store folder, and the same
// answer whether the capture is read in one pass or two.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "signed_frames.h"

namespace {

using namespace its::test;
using namespace its::test::secured;

// Both sections sign this same payload in every frame, so differing results come from the signer
// kind, the certificates, the algorithm or a flipped bit, not from the content.
Bytes inner_packet() { return tsb_single_hop(0, Bytes{0x07, 0xd1, 0x00, 0x00, 0xaa, 0xbb}); }

// Issuer first, signing ticket last. The hand-built chains further down keep this order too.
std::vector<Certificate> authority_and_ticket() { return {test_authority(), test_ticket()}; }

// By default this gives a message signed under the ticket that verifies. Tests vary one argument
// at a time: the signer kind, the chain, or the form in which the signature's R point is written.
SignedMessage signed_by(SignerKind kind, const std::vector<Certificate>& chain = authority_and_ticket(),
                        PointForm r_form = PointForm::x_only) {
  MessageOptions options;
  options.signer = kind;
  options.r_form = r_form;
  return sign_message(inner_packet(), chain, options);
}

std::string hex_id(uint64_t id) {
  // Sixteen hexadecimal digits and the terminating NUL.
  char text[17];
  // Zero padding keeps the width fixed, so 0x1a gives 000000000000001a. The cast is needed because
  // uint64_t may be unsigned long, which %llx does not accept portably.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

bool has_expert_named(const Frame& f, const std::string& name) {
  for (const Expert& e : f.experts()) {
    if (e.name == name) return true;
  }
  return false;
}

// The generated items of one frame, as the values tshark shows; "" for an item not there.
struct Result {
  // Kept as text, so an item missing from the detail view compares equal to an empty column of a
  // field run.
  std::string verify, chain, cert_in;
  friend bool operator==(const Result& a, const Result& b) {
    return a.verify == b.verify && a.chain == b.chain && a.cert_in == b.cert_in;
  }
  // Lets a failed EXPECT_EQ print the three values instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << "{verify " << r.verify << ", chain " << r.chain << ", cert_in " << r.cert_in << "}";
  }
};

Result result_of(const Frame& f) {
  return {f.show("lumo.st.verify"), f.show("lumo.st.verify.chain"), f.show("lumo.st.verify.cert_in")};
}

// The results of every frame from tshark -T fields (no tree shown, only the fields asked
// for), in one pass or in two.
std::vector<Result> field_results(const NamedFrames& frames, const its::test::Run& run, bool two_passes) {
  // The order of the -e options must match the order in which the columns are split below. With
  // occurrence=f a field shows its first value only; several values would be joined by commas and
  // shift the columns.
  std::vector<std::string> args{"-r", "{pcap}", "-T", "fields", "-E", "separator=,", "-E", "occurrence=f",
                                "-e", "lumo.st.verify", "-e", "lumo.st.verify.chain", "-e", "lumo.st.verify.cert_in"};
  // The -2 option makes tshark read the whole capture once before it dissects for output, so later
  // frames have been seen by then.
  if (two_passes) args.insert(args.begin(), "-2");
  std::vector<Bytes> bytes;
  for (const auto& f : frames) bytes.push_back(f.item);
  const Output out = tshark_raw(run, args, bytes);
  // A failed run throws with its command line and error output, so that it cannot pass for a run
  // with empty results.
  if (out.status != 0) throw std::runtime_error(out.command + "\n" + out.err);
  std::vector<Result> results;
  std::istringstream lines(out.out);
  // One line per frame, with empty columns for absent fields: "0,1,2" gives verify 0, chain 1,
  // cert_in 2, and "2,," gives verify 2 and two empty strings.
  for (std::string line; std::getline(lines, line);) {
    Result r;
    std::istringstream parts(line);
    std::getline(parts, r.verify, ',');
    std::getline(parts, r.chain, ',');
    std::getline(parts, r.cert_in, ',');
    results.push_back(r);
  }
  return results;
}

// Every frame's result in the detail view equals the one of the field runs in one and in
// two passes.
void expect_same_in_every_pass(const NamedFrames& frames, const Decoded& decoded, const its::test::Run& run) {
  const std::vector<Result> one = field_results(frames, run, false);
  const std::vector<Result> two = field_results(frames, run, true);
  // Fatal checks, because the loop below indexes both vectors by frame position.
  ASSERT_EQ(one.size(), frames.size());
  ASSERT_EQ(two.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i].name);
    // The detail view is looked up by name while the field runs go by position, so frame names
    // must be unique within a list.
    const Result shown = result_of(decoded[frames[i].name]);
    EXPECT_EQ(one[i], shown);
    EXPECT_EQ(two[i], shown);
  }
}

// ---------------------------------------------------------------- without a trust store

// Frames in capture order: the ticket's digest comes before the frame that carries the
// ticket (frame 2), and again after it.
NamedFrames untrusted_frames() {
  // The position in this list is the frame number that cert_in reports. The ticket first travels
  // in the second entry, hence the value 2 in the tests; a frame inserted before it would change
  // that value.
  NamedFrames frames{
      {"digest before its certificate", signed_by(SignerKind::digest).frame()},
      {"certificate", signed_by(SignerKind::certificate).frame()},
      {"digest after its certificate", signed_by(SignerKind::digest).frame()},
  };
  // The tests spell these names out, for example "chain, R x only", so they depend on the text
  // to_string returns.
  for (PointForm form : signer::kPointForms) {
    frames.push_back({std::string("chain, R ") + signer::to_string(form),
                      signed_by(SignerKind::chain, authority_and_ticket(), form).frame()});
  }
  // The invalid signature test walks the same five places and rebuilds the same names, so the two
  // lists must change together. The trailer type is flipped separately at the end, since its
  // expected outcome differs.
  for (Place place : {Place::generation_time, Place::payload, Place::trailer_length, Place::signature_r,
                      Place::signature_s}) {
    frames.push_back({std::string("bit flipped in ") + to_string(place),
                      frame_with_bit_flipped(signed_by(SignerKind::chain), place)});
  }
  MessageOptions other_algorithm;
  other_algorithm.signer = SignerKind::chain;
  other_algorithm.signature_algorithm = 240;
  frames.push_back({"algorithm 240", sign_message(inner_packet(), authority_and_ticket(), other_algorithm).frame()});

  Subject expired = ticket_subject();
  // Only the validity is replaced and the real authority issues the ticket, so the message
  // signature still verifies and the chain alone is at fault.
  expired.validity = expired_validity();
  const Certificate expired_ticket = issued_by(test_authority(), expired, signer::KeyPair("expired"));
  frames.push_back({"expired ticket", signed_by(SignerKind::chain, {test_authority(), expired_ticket}).frame()});

  // Names the authority as its issuer, but another key signed it.
  const Certificate wrong_issuer =
      issued_by(test_authority().hashed_id8, signer::KeyPair("not the authority"), ticket_subject(),
                signer::KeyPair("wrong issuer"));
  frames.push_back({"wrong issuer", signed_by(SignerKind::chain, {test_authority(), wrong_issuer}).frame()});

  // No signature field in the trailer: nothing to verify.
  frames.push_back({"trailer type flipped", frame_with_bit_flipped(signed_by(SignerKind::chain), Place::trailer_type)});
  return frames;
}

const its::test::Run& lumo_run() {
  static const its::test::Run run{{"lumo"}};
  return run;
}

// Decoded on first use and then shared, so the tests of this section read one tshark run and none
// of them depends on another having run before.
const Decoded& untrusted() {
  static const Decoded d = decode_named(untrusted_frames(), lumo_run());
  return d;
}

// The chain frames carry the ticket themselves, yet they also expect 2: cert_in names the frame
// where the certificate was first seen, not the current one. The digest frame carries no
// certificate and verifies only through that earlier frame.
TEST(VerificationDecode, EachSignerKindVerifiesOnceItsCertificateIsKnown) {
  const struct {
    const char* frame;
    const char* cert_in;
  } cases[] = {
      {"certificate", "2"},
      {"digest after its certificate", "2"},
      {"chain, R x only", "2"},
      {"chain, R compressed", "2"},
      {"chain, R uncompressed", "2"},
  };
  for (const auto& c : cases) {
    const Frame& f = untrusted()[c.frame];
    SCOPED_TRACE(f.dump());
    EXPECT_SHOWNAME(f, "lumo.st.verify", "Signature Verification: Valid (0)");
    EXPECT_SHOWNAME(f, "lumo.st.verify.signer", "Signer Certificate: " + hex_id(test_ticket().hashed_id8));
    EXPECT_FIELD(f, "lumo.st.verify.cert_in", c.cert_in);
    // The items come beside the trailer's own, under it.
    ASSERT_TRUE(f.find("lumo.st"));
    EXPECT_TRUE(f.find("lumo.st")->child("lumo.st.verify"));
    EXPECT_FALSE(has_expert_named(f, "lumo.expert.signature_invalid"));
    EXPECT_EQ(f.info, "TSB Single Hop[Secured]");
  }
}

TEST(VerificationDecode, DigestBeforeItsCertificateIsSignerUnknownWithANote) {
  const Frame& f = untrusted()["digest before its certificate"];
  ITS_TRACE_FRAME(f);
  EXPECT_SHOWNAME(f, "lumo.st.verify", "Signature Verification: Signer unknown (2)");
  EXPECT_SHOWNAME(f, "lumo.st.verify.signer", "Signer Certificate: " + hex_id(test_ticket().hashed_id8));
  // With the signer's certificate unknown there is no chain to judge and no frame to point to, so
  // both items must be absent rather than empty.
  EXPECT_NO_FIELD(f, "lumo.st.verify.chain");
  EXPECT_NO_FIELD(f, "lumo.st.verify.cert_in");
  EXPECT_TRUE(has_expert_named(f, "lumo.expert.signer_unknown"));
}

TEST(VerificationDecode, FlippedBitIsInvalidWithAWarning) {
  for (Place place : {Place::generation_time, Place::payload, Place::trailer_length, Place::signature_r,
                      Place::signature_s}) {
    const Frame& f = untrusted()[std::string("bit flipped in ") + to_string(place)];
    SCOPED_TRACE(f.dump());
    EXPECT_SHOWNAME(f, "lumo.st.verify", "Signature Verification: Invalid (1)");
    // Without this flag the test would pass when no such expert item exists, because the checks in
    // the loop would never run.
    bool warned = false;
    for (const Expert& e : f.experts()) {
      if (e.name != "lumo.expert.signature_invalid") continue;
      warned = true;
      EXPECT_EQ(e.severity, "Warning");
      EXPECT_EQ(e.group, "Security");
    }
    EXPECT_TRUE(warned);
  }
}

// Without a shown tree the expert infos still come when the expert tap or a filter on the
// host's expert fields asks for them.
TEST(VerificationDecode, ExpertInfosWithoutATreeWhenAskedFor) {
  const NamedFrames frames = {{"flipped", frame_with_bit_flipped(signed_by(SignerKind::chain), Place::signature_s)}};
  std::vector<Bytes> bytes;
  for (const auto& f : frames) bytes.push_back(f.item);
  // The -q option suppresses the packet lines, so the text searched for has to come from the
  // expert report.
  const Output expert = tshark_raw(lumo_run(), {"-q", "-r", "{pcap}", "-z", "expert"}, bytes);
  ASSERT_EQ(expert.status, 0) << expert.err;
  EXPECT_NE(expert.out.find("Signature Verification: Invalid"), std::string::npos) << expert.out;
  const Output filtered = tshark_raw(lumo_run(), {"-r", "{pcap}", "-Y", "_ws.expert"}, bytes);
  ASSERT_EQ(filtered.status, 0) << filtered.err;
  // The capture holds one frame, so one line means that the filter matched it. Expert infos added
  // only for a shown tree would leave this output empty.
  EXPECT_EQ(lines_of(filtered.out).size(), 1u) << filtered.out;
}

// The signature and the chain are judged apart: a bad chain leaves verify at 0, and algorithm 240
// gives verify 3 while the chain is still reported as 1. No root is trusted in this run, yet the
// expired ticket gives 3 and the wrong issuer 2, so those findings take precedence over the
// missing root.
TEST(VerificationDecode, ChainWithoutTrustedRootOrBrokenOrExpired) {
  const struct {
    const char* frame;
    const char* verify;
    const char* chain;
    const char* expert;
  } cases[] = {
      {"chain, R x only", "0", "Certificate Chain: No trusted root (1)", "lumo.expert.no_trusted_root"},
      {"expired ticket", "0", "Certificate Chain: Outside validity (3)", "lumo.expert.outside_validity"},
      {"wrong issuer", "0", "Certificate Chain: Invalid (2)", "lumo.expert.chain_invalid"},
      {"algorithm 240", "3", "Certificate Chain: No trusted root (1)", "lumo.expert.no_trusted_root"},
  };
  for (const auto& c : cases) {
    const Frame& f = untrusted()[c.frame];
    SCOPED_TRACE(f.dump());
    EXPECT_FIELD(f, "lumo.st.verify", c.verify);
    EXPECT_SHOWNAME(f, "lumo.st.verify.chain", c.chain);
    EXPECT_TRUE(has_expert_named(f, c.expert));
  }
}

TEST(VerificationDecode, TrailerWithoutSignatureFieldGetsNoResult) {
  const Frame& f = untrusted()["trailer type flipped"];
  ITS_TRACE_FRAME(f);
  // Shows that the trailer itself was decoded, so the missing result below is not just the effect
  // of a missing trailer.
  EXPECT_HAS_FIELD(f, "lumo.st");
  EXPECT_NO_FIELD(f, "lumo.st.verify");
}

// The first frame matters most here: its ticket arrives one frame later, and a second pass that
// used certificates learnt later would turn its result from 2 into 0.
TEST(VerificationDecode, EveryResultIsTheSameInOneAndTwoPasses) {
  expect_same_in_every_pass(untrusted_frames(), untrusted(), lumo_run());
}

TEST(VerificationDecode, VerificationOffAddsNoItems) {
  const Decoded d = decode_named(untrusted_frames(), {{"lumo"}, {"-o", "lumo.verify_signatures:FALSE"}});
  for (const auto& name : d.names) {
    const Frame& f = d[name];
    SCOPED_TRACE(name);
    EXPECT_NO_FIELD(f, "lumo.st.verify");
    // Only the Security group is ruled out; expert items of other groups may still appear.
    for (const Expert& e : f.experts()) EXPECT_NE(e.group, "Security");
  }
}

// ---------------------------------------------------------------- with the root trusted

// A folder of the test's own, readable by the user tshark runs as, holding the root as
// hexadecimal text and the files `more` names (file name, content).
class TrustFolder {
 public:
  explicit TrustFolder(const std::vector<std::pair<std::string, std::string>>& more = {}) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/its-trust-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = tmpl;
    // mkdtemp creates the folder with access for its owner only, which would shut out a tshark
    // running as another user.
    chmod(path_.c_str(), 0755);
    write("root.hex", test_root().encoding.to_hex() + "\n");
    for (const auto& [name, content] : more) write(name, content);
  }
  ~TrustFolder() {
    std::error_code error;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }

 private:
  void write(const std::string& name, const std::string& content) const {
    const std::string file = path_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the mode is set and before tshark reads it.
    std::ofstream(file) << content;
    // Sets the mode explicitly, since the umask may have taken away read access for others.
    chmod(file.c_str(), 0644);
  }
  std::string path_;
};

const TrustFolder& trust_folder() {
  // Static, so the folder outlives each tshark run that is given its path; it is removed at
  // program exit.
  static const TrustFolder folder;
  return folder;
}

const its::test::Run& trusted_run() {
  static const its::test::Run run{{"lumo"}, {"-o", "lumo.trusted_certificates:" + trust_folder().path()}};
  return run;
}

// A ticket whose region is a triangle within the authority's circle: a region the chain
// cannot compare.
const Certificate& polygon_ticket() {
  // Built once, so each call of trusted_frames() signs with the same ticket.
  static const Certificate ticket = [] {
    Subject subject = ticket_subject();
    subject.validity.region = Bytes{}.u8(3).u8(3).u8(24);
    for (const int32_t step : {0, 10000, 20000}) {
      subject.validity.region.append(secured::location_2d(488566000 + step, 23522000 - step));
    }
    return issued_by(test_authority(), subject, signer::KeyPair("polygon"));
  }();
  return ticket;
}

// The ticket alone before the authority is known, the chain, then the ticket alone again.
NamedFrames trusted_frames() {
  // The first and third entries are built alike. Only the authority learnt from the second lies
  // between them, so their different chain results come from that alone.
  return {
      {"certificate before the authority", signed_by(SignerKind::certificate).frame()},
      {"chain", signed_by(SignerKind::chain).frame()},
      {"certificate after the authority", signed_by(SignerKind::certificate).frame()},
      {"polygon ticket", signed_by(SignerKind::chain, {test_authority(), polygon_ticket()}).frame()},
  };
}

const Decoded& trusted() {
  static const Decoded d = decode_named(trusted_frames(), trusted_run());
  return d;
}

// Trusting the root is not enough for the first frame: the authority linking the ticket to it is
// not known yet, so the chain stays at 1. The polygon ticket counts as trusted, but with an expert
// item saying that its region was not checked.
TEST(VerificationDecode, ChainUpToATrustedRootIsTrusted) {
  const struct {
    const char* frame;
    const char* chain;
  } cases[] = {
      {"certificate before the authority", "Certificate Chain: No trusted root (1)"},
      {"chain", "Certificate Chain: Trusted (0)"},
      {"certificate after the authority", "Certificate Chain: Trusted (0)"},
      {"polygon ticket", "Certificate Chain: Trusted (0)"},
  };
  for (const auto& c : cases) {
    const Frame& f = trusted()[c.frame];
    SCOPED_TRACE(f.dump());
    EXPECT_FIELD(f, "lumo.st.verify", "0");
    EXPECT_SHOWNAME(f, "lumo.st.verify.chain", c.chain);
    // Comparing the two booleans checks both directions: the item must be there for the polygon
    // ticket and absent for the other three frames.
    EXPECT_EQ(has_expert_named(f, "lumo.expert.region_not_checked"), std::string(c.frame) == "polygon ticket");
  }
  EXPECT_FALSE(has_expert_named(trusted()["chain"], "lumo.expert.no_trusted_root"));
}

// Guards the first frame again: its chain must stay at 1 in two passes, although the authority is
// known by the end of the first.
TEST(VerificationDecode, TrustedResultsAreTheSameInOneAndTwoPasses) {
  expect_same_in_every_pass(trusted_frames(), trusted(), trusted_run());
}

// Files of the folder that hold no certificate are named in a warning; the others still load.
TEST(VerificationDecode, TrustFolderFilesLeftOutAreReported) {
  // A folder of its own keeps these files away from the tests that share trust_folder(). The first
  // has three hexadecimal digits, an odd number; the second is two raw bytes, its length given
  // explicitly.
  const TrustFolder folder({{"odd.hex", "abc\n"}, {"short.bin", std::string("\x02\x01", 2)}});
  const its::test::Run run{{"lumo"}, {"-o", "lumo.trusted_certificates:" + folder.path()}};
  const Output out = tshark_raw(run, {"-r", "{pcap}", "-T", "fields", "-e", "lumo.st.verify.chain"},
                                {signed_by(SignerKind::chain).frame()});
  ASSERT_EQ(out.status, 0) << out.err;
  // Chain result 0 shows that root.hex was loaded in spite of its neighbours; it is also the one
  // certificate counted in the warning below.
  EXPECT_EQ(out.out, "0\n");
  EXPECT_NE(out.err.find("Trusted certificates: 1 loaded, these left out:"), std::string::npos) << out.err;
  EXPECT_NE(out.err.find(folder.path() + "/odd.hex: odd number of hexadecimal digits"), std::string::npos) << out.err;
  EXPECT_NE(out.err.find(folder.path() + "/short.bin: not one certificate"), std::string::npos) << out.err;
}

}  // namespace
