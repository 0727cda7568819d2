// The fields of the security envelope as the host has them registered: labels, types,
// displays, masks and value texts are part of the user interface.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using namespace its::test;

struct FieldRow {
  // The order matters, as the rows below are filled in by position. The texts are compared
  // literally with what tshark reports, so types and masks are written the way it prints them.
  const char *abbrev, *label, *type, *display, *mask;
};

// Display is empty for FT_NONE and FT_BYTES, and a mask of 0x0 means that the field covers its
// whole value. The three assurance level masks 0xe0, 0x1c and 0x3 split one byte without overlap:
// 0x41 has levels bits 2, reserved bits 0 and confidence bits 1. Labels may repeat, as with the
// two "Start Time" and the two "End Time" rows, so the abbreviation is what identifies a row.
constexpr FieldRow kFields[] = {
    // secured packet and security header
    {"lumo.secdata", "Secured Data", "FT_BYTES", "", "0x0"},
    {"lumo.sh", "Secure Header", "FT_NONE", "", "0x0"},
    {"lumo.sh.len", "Header Length", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.headers", "Header Fields", "FT_NONE", "", "0x0"},
    {"lumo.sh.header.type", "Header Field", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.gentime", "Generation Time", "FT_UINT64", "BASE_DEC", "0x0"},
    {"lumo.sh.gentime.stddev", "Std Dev", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.exptime", "Expiration Time", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.elev", "Elevation", "FT_UINT16", "BASE_HEX", "0x0"},
    {"lumo.sh.hashedid3", "HashedId3", "FT_UINT24", "BASE_HEX", "0x0"},
    {"lumo.sh.itsaid", "Its AID", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.pl.len", "Payload Length", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.pl.type", "Payload Type", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.pl.datalen", "Payload Data Length", "FT_UINT32", "BASE_DEC", "0x0"},
    // certificates and signer information
    {"lumo.sh.version", "Version", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.certchain", "Certificates Chain", "FT_NONE", "", "0x0"},
    {"lumo.sh.certchain.length", "Certificates Chain Length", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.starttime", "Start Time", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.startduration", "Start Time", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.duration", "Duration", "FT_UINT16", "BASE_HEX", "0x0"},
    {"lumo.sh.endtime", "End Time", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.startendtime", "End Time", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.hashedid8", "HashedId8", "FT_UINT64", "BASE_HEX", "0x0"},
    {"lumo.sh.signinfotype", "SignerInfo Type", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.subjecttype", "Subject Info", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.subjectattrtype", "Subject Attribute", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.validityrestrtype", "Validity Restriction", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.assurelev", "Assurance Level", "FT_UINT8", "BASE_HEX", "0x0"},
    {"lumo.sh.assurelev.flags.lbits", "Levels bits", "FT_UINT8", "BASE_HEX", "0xe0"},
    {"lumo.sh.assurelev.flags.rbits", "Reserved bits", "FT_UINT8", "BASE_HEX", "0x1c"},
    {"lumo.sh.assurelev.flags.cbits", "Confidence bits", "FT_UINT8", "BASE_HEX", "0x3"},
    {"lumo.sh.georegion", "Geographic Region", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.georegion.radius", "Circle Radius", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.sh.georegion.dict", "Region Dictionary", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.georegion.id", "Region Identifier", "FT_UINT16", "BASE_DEC", "0x0"},
    {"lumo.sh.georegion.local", "Local Region", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.pk.algo", "Public Key Alg", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.cert", "Certificate", "FT_NONE", "", "0x0"},
    {"lumo.st.aid", "AID", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.sh.maxprio", "AID max priority", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.sh.subjectattrlen", "Subject Attr Len", "FT_UINT32", "BASE_DEC", "0x0"},
    // trailer, keys and encodings
    {"lumo.sh.pubkey", "Public Key", "FT_NONE", "", "0x0"},
    {"lumo.sh.sig", "Signature", "FT_NONE", "", "0x0"},
    {"lumo.sh.2dlocation", "2DLocation", "FT_NONE", "", "0x0"},
    {"lumo.sh.3dlocation", "3DLocation", "FT_NONE", "", "0x0"},
    {"lumo.st.opaquelen", "Length", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.st", "Secure Trailer", "FT_NONE", "", "0x0"},
    {"lumo.st.len", "Trailer Length", "FT_UINT32", "BASE_DEC", "0x0"},
    {"lumo.st.type", "Trailer Type", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.st.pka", "Public Key Alg", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.st.symmalgo", "Symmetric Algorithm", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.st.eccpointtype", "ECC Point Type", "FT_UINT8", "BASE_DEC", "0x0"},
    {"lumo.st.opaque", "Opaque", "FT_BYTES", "", "0x0"},
};

using ValueTexts = std::vector<std::pair<int, std::string>>;

// Texts by field abbreviation, each list in the order in which tshark prints it. Gaps are part of
// the expectation: ECC point type 1 has no text, which is why the decoded frames show it as
// "Unknown (1)", and likewise Its AIDs other than 36 and 37 have no name here. The "(DRAFT!)"
// endings belong to the texts that users see.
const std::map<std::string, ValueTexts>& expected_value_texts() {
  static const std::map<std::string, ValueTexts> texts = {
      {"lumo.sh.header.type",
       {{0, "Generation Time"}, {1, "Generation Time with Confidence"}, {2, "Expiration"}, {3, "Generation Location"},
        {4, "Request Unrecognised Certificate"}, {5, "Its AID"}, {6, "Trust Data"}, {7, "Certificate Request"},
        {128, "Signer Info"}, {129, "Encryption Parameters"}, {130, "Recipient Info"}}},
      {"lumo.sh.itsaid", {{36, "CAM"}, {37, "SARV"}}},
      {"lumo.sh.pl.type",
       {{0, "unsecured"}, {1, "signed"}, {2, "encrypted"}, {3, "signed external"}, {4, "signed and encrypted"}}},
      {"lumo.sh.signinfotype",
       {{0, "self"}, {1, "certificate digest with SHA256"}, {2, "certificate"}, {3, "certificate chain"},
        {4, "certificate digest with other alg"}}},
      {"lumo.sh.subjecttype",
       {{0, "enrollment credential"}, {1, "authorization ticket"}, {2, "authorization authority"},
        {3, "enrollment authority"}, {4, "root ca"}, {5, "crl signer"}}},
      {"lumo.sh.subjectattrtype",
       {{0, "verification key"}, {1, "encryption key"}, {2, "assurance level"}, {3, "reconstruction value"},
        {32, "its aid list"}, {33, "its aid ssp list"}, {34, "priority its aid list"}, {35, "priority ssp list"}}},
      {"lumo.sh.validityrestrtype",
       {{0, "time end"}, {1, "time start and end"}, {2, "time start and duration"}, {3, "region"}}},
      {"lumo.sh.georegion", {{0, "none"}, {1, "circle"}, {2, "rectangle"}, {3, "polygon"}, {4, "id"}}},
      {"lumo.sh.georegion.dict", {{0, "iso_3166_1"}, {1, "un_stats"}}},
      {"lumo.sh.pk.algo", {{0, "ecdsa nistp256 with sha256"}, {1, "ecdsa nistp256"}}},
      {"lumo.st.pka", {{0, "ecdsa nistp256 with sha256"}, {1, "ecdsa nistp256"}}},
      {"lumo.st.symmalgo", {{0, "aes 128 ccm"}}},
      {"lumo.st.eccpointtype",
       {{0, "x-coordinate only"}, {2, "compressed lsb y-0"}, {3, "compressed lsb y-1"}, {4, "uncompressed"}}},
      {"lumo.st.type",
       {{0, "signer info (DRAFT!)"}, {1, "signature"}, {2, "recipient info (DRAFT!)"},
        {3, "encryption parameters (DRAFT!)"}}},
  };
  return texts;
}

// Goes from the table to the registered fields and not the other way round, so a newly registered
// field does not fail this test until a row is added for it. A renamed or removed one does.
TEST(SecurityFields, RegisteredAsListed) {
  const auto all = registered_fields({{"lumo"}});
  for (const auto& row : kFields) {
    SCOPED_TRACE(row.abbrev);
    const Registered* r = find_registered(all, row.abbrev);
    // Guards the dereferences below. A missing field ends the whole test, so the rows after it
    // stay unchecked until it is found again; differences in label, type, display or mask are
    // collected without stopping.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->label, row.label);
    EXPECT_EQ(r->type, row.type);
    EXPECT_EQ(r->display, row.display);
    EXPECT_EQ(r->mask, row.mask);
    // Common to every row and therefore not a column: the fields hang directly under the lumo
    // protocol and have no description.
    EXPECT_EQ(r->parent, "lumo");
    EXPECT_EQ(r->blurb, "");
  }
}

// Collects the texts tshark prints for the listed fields and compares whole lists. An added,
// dropped, reworded or reordered text of such a field therefore fails, while texts of fields
// without an entry above are ignored.
TEST(SecurityFields, ValueTextsAsListed) {
  std::map<std::string, ValueTexts> found;
  for (const auto& line : tshark_lines({{"lumo"}}, {"-G", "values"})) {
    // V <tab> field <tab> value <tab> text
    if (line.rfind("V\t", 0) != 0) continue;
    // The search starts at 2 to step over the tab behind the V. For "V", "lumo.sh.itsaid", "36",
    // "CAM" joined by tabs, a is 16 and b is 19, so the field is the 14 characters from 2, the
    // value the 2 characters from 17 and the text everything from 20. Taking the rest of the line
    // keeps texts with spaces whole.
    const size_t a = line.find('\t', 2), b = line.find('\t', a + 1);
    const std::string field = line.substr(2, a - 2);
    // The dump covers other protocols too. Dropping their lines before the conversion matters,
    // because std::stoi throws on a number that does not fit an int.
    if (expected_value_texts().count(field) == 0) continue;
    // Appending keeps the printed order and any duplicates, and both count in the comparison
    // below.
    found[field].emplace_back(std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1));
  }
  for (const auto& [field, texts] : expected_value_texts()) {
    // If tshark printed nothing for a field, found[field] creates an empty list, which differs
    // from the expected one and is reported under the field's name. The remaining fields are still
    // compared.
    EXPECT_EQ(found[field], texts) << field;
  }
}

}  // namespace
