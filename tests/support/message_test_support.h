// Shared pieces of the message plug-in tests: the road a message takes to its plug-in, the
// registered-field comparison, the decoded tree as a flat list, and damaged messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "message_fields.h"

namespace its::test::messages {

inline constexpr uint16_t kCamPort = 2001;
inline constexpr uint16_t kSarvPort = 2002;
inline constexpr uint16_t kSpatPort = 6001;
inline constexpr uint16_t kMapPort = 6002;

// Ethernet -> unsecured GeoNetworking TSB single hop (next header 2) -> transport kind B to
// `port` -> message.
Bytes over_geonetworking(uint16_t port, const Bytes& message);

// Every plug-in a message needs on its way up, plus the message plug-ins themselves.
Run full_stack(std::vector<std::string> extra_args = {});

// Where the first `field` item of the message's decode ends, in bytes from the message's start
// (over_geonetworking on `port`). A PER item ends inside a byte: the message cut to one byte
// more holds the whole item, cut to two bytes less holds it in part.
std::size_t item_end(uint16_t port, const Bytes& message, const std::string& field);

// Numbers (from 1) of the frames that the display filter keeps, in one tshark run over the
// frames with full_stack(); throws when tshark complains.
std::vector<int> frames_kept(const std::vector<Bytes>& frames, const std::string& filter);

// ------------------------------------------------------------------ registered fields

struct ProbedField {
  std::string label, abbrev, type, display, mask, blurb;
  std::vector<std::pair<std::string, std::string>> values;  // value, text
};

struct ProbedProtocol {
  std::vector<ProbedField> fields;  // in registration order
  int count = -1;                   // as the host counted them; -1 = protocol unknown
};

// The fields that the protocol `filter_name` registered, as the host holds them, read by the
// field probe plug-in with exactly `plugins` installed.
ProbedProtocol probe_fields(const std::string& filter_name, const std::vector<std::string>& plugins);

// The fields a message plug-in must register: its PDU field first, then, in any order, the
// dictionary's and its module's (a field that both give, same name and type, counted once; a
// module lists each of its own fields as often as it is registered).
struct ExpectedFieldSet {
  std::string prefix;
  ExpectedField pdu;
  std::vector<ExpectedField> fields;  // without the PDU field
  ValueTables values;
};
ExpectedFieldSet expected_fields(const std::string& prefix, const std::string& pdu,
                                 const std::vector<ExpectedField>& module, const ValueTables& module_values);

std::string describe(const ExpectedField& f, const std::string& prefix);
std::string describe(const ProbedField& f);

// ------------------------------------------------------------------ decoded trees

// An item that opened a subtree, and the subtree's index (which the host's outputs never show).
struct ProbedSubtree {
  int frame = 0;
  std::string abbrev, type;
  int subtree = -1;
  std::string blurb;  // the field's description: its ASN.1 type where that is not its name
};
// The items of the protocol `prefix` ("cam.") with a subtree, over the frames decoded with a
// tree by full_stack() and the field probe; throws when tshark complains.
std::vector<ProbedSubtree> probe_subtrees(const std::vector<Bytes>& frames, const std::string& prefix);

// The named bits of each bit string open under the subtree of the bit string's own type, so
// that expanding one bit list in the GUI expands no list of another type: the bit-string fields
// of one ASN.1 type always open the same subtree, one that no other item opens. At least
// `bit_string_types` different types must be among the frames' items.
void expect_own_bit_string_subtrees(const std::vector<Bytes>& frames, const std::string& prefix,
                                    size_t bit_string_types);

// The items of the protocol `prefix` below `root`, depth first, one line each: indentation by
// depth, the filter name and the shown text ("  cam.stationType = stationType: passengerCar (5)").
// The host's own PER items (hidden bits, "Item n" texts) are left out; their children are not.
std::vector<std::string> item_lines(const Field& root, const std::string& prefix);
// The same for the first item of `frame` named `name` (empty when there is none).
std::vector<std::string> item_lines(const Frame& frame, const std::string& name, const std::string& prefix);

// One line after another, each ended by a newline: compared as one text, a failure shows a diff.
std::string joined(const std::vector<std::string>& lines);
#define EXPECT_LINES(actual, expected) EXPECT_EQ(::its::test::messages::joined(actual), ::its::test::messages::joined(expected))

// ------------------------------------------------------------------ columns

// A message frame's columns in every pass. Only the pass with a tree decodes the message, so
// only there does the host append its "[Malformed Packet]" mark to the Info column when the
// decode ran past the data; the passes without a tree show `info` as it is.
::testing::AssertionResult message_columns_are(const Frame& f, std::string_view protocol, std::string_view info);
#define EXPECT_MESSAGE_COLUMNS(frame, proto, info) \
  EXPECT_TRUE(::its::test::messages::message_columns_are((frame), (proto), (info)))

// ------------------------------------------------------------------ damaged messages

// The message cut after every byte: lengths 0 .. size-1.
std::vector<Bytes> truncations(const Bytes& message);
// `count` copies of the message with one to three bits flipped, positions from a fixed seed.
std::vector<Bytes> bit_flips(const Bytes& message, unsigned count, uint32_t seed);

// What a message plug-in must do with damaged input, checked on its way through the whole stack.
struct DamageCase {
  uint16_t port;
  std::string filter;      // protocol filter name, e.g. "cam"
  std::string column;      // its Protocol column, e.g. "CAM"
  std::string kept_field;  // the header's station ID, decoded whenever 6 bytes are there
  std::string kept_show;   // its value, also shown in the Info column
};
// Cut after every byte: the host's malformed mark, the items so far, the columns.
void expect_every_cut_marked(const Bytes& whole, const DamageCase& c);
// Bit flips (`count` per message, fixed seed): no crash, hang or dissector bug; the message item stays.
void expect_bit_flips_survive(const std::vector<Bytes>& messages, unsigned count, uint32_t seed, const DamageCase& c);

}  // namespace its::test::messages
