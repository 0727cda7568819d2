// Stations as addresses: the Source and Destination columns, the filters the columns and the
// conversation and endpoint tables hand out, name resolution, and the tables' counts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gn_builder.h"
#include "harness.h"
#include "render.h"
#include "secured_frames.h"
#include "tshark_process.h"

namespace {

using namespace its::test;
using namespace its::test::gn;

Run lumo_only() { return Run{{"lumo"}, {}, {}}; }

Address station(uint8_t last, uint8_t type = 5, bool manual = false, uint16_t country = 0) {
  Address a;
  a.manual = manual;
  a.station_type = type;
  a.country = country;
  const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x10, last};
  std::copy(mac, mac + 6, a.mac);
  return a;
}

Address with_mac(Address a, std::initializer_list<uint8_t> mac) {
  std::copy(mac.begin(), mac.end(), a.mac);
  return a;
}

// Stations that differ in one part of the address each, and addresses whose text looks like
// numbers or other words to a display filter.
const Address kCar = station(0x01);
const Address kManualCar = station(0x01, 5, true);
const Address kCarOfCountry = station(0x01, 5, false, 291);
const Address kRoadSideUnit = station(0x01, 15);
const Address kOtherCar = station(0x02);
const Address kDigits = with_mac(station(0, 0), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
const Address kExponent = with_mac(station(0, 1), {0x1e, 0x10, 0x00, 0x00, 0x00, 0x00});
const Address kHighest = with_mac(station(0, 31, true, 1023), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff});

// The text the address type gives a station: what its columns show and its filters compare.
std::string text_of(const Address& a) {
  char out[lumo::kStationAddressTextSize];
  lumo::render_station_address(out, sizeof out, address(a).data());
  return out;
}

Bytes header(uint8_t type, uint8_t subtype) { return common_header(kNhAny, type, subtype, 0); }
Position from(const Address& a) { return at(a, 488566000, 23456789); }
Bytes sequenced(const Address& a) { return sequenced_source(7, from(a)); }

constexpr size_t kUpToSource = 14 + 4 + 8 + 4;  // Ethernet, basic and common headers, sequence number

struct Sent {
  std::string name;
  Bytes frame;
  std::optional<Address> source, destination;  // the stations the packet names
};

std::vector<Sent> traffic() {
  Bytes cut = frame_with_hops(header(kGeoBroadcast, 0).append(sequenced(kCar))).prefix(kUpToSource + 6);
  return {
      {"beacon", beacon(from(kCar)), kCar, {}},
      {"geounicast", frame_with_hops(header(kGeoUnicast, 0).append(sequenced(kCar)).append(short_position_vector(from(kOtherCar)))),
       kCar, kOtherCar},
      {"geoanycast", frame_with_hops(header(kGeoAnycast, 0).append(sequenced(kManualCar)).append(geo_area())), kManualCar, {}},
      {"geobroadcast", frame_with_hops(header(kGeoBroadcast, 1).append(sequenced(kCarOfCountry)).append(geo_area())),
       kCarOfCountry, {}},
      {"single hop", frame_with_hops(header(kTsb, 0).append(long_position_vector(from(kRoadSideUnit))).zeros(4)),
       kRoadSideUnit, {}},
      {"multi hop", frame_with_hops(header(kTsb, 1).append(sequenced(kDigits))), kDigits, {}},
      // The requested station is no destination: the request goes to every neighbour.
      {"ls request", frame_with_hops(header(kLs, 0).append(sequenced(kExponent)).append(address(kHighest))), kExponent, {}},
      {"ls reply", frame_with_hops(header(kLs, 1).append(sequenced(kHighest)).append(short_position_vector(from(kExponent)))),
       kHighest, kExponent},
      {"ls other", frame_with_hops(header(kLs, 5).append(sequenced(kOtherCar))), kOtherCar, {}},
      {"any", frame_with_hops(header(kAny, 0)), {}, {}},
      {"tsb subtype 3", frame_with_hops(header(kTsb, 3)), {}, {}},
      {"secured", secured::signed_cam_frame(header(kGeoUnicast, 0).append(sequenced(kOtherCar)).append(short_position_vector(from(kDigits)))),
       kOtherCar, kDigits},
      {"address cut short", cut, {}, {}},
      {"second geounicast", frame_with_hops(header(kGeoUnicast, 0).append(sequenced(kOtherCar)).append(short_position_vector(from(kCar)))),
       kOtherCar, kCar},
  };
}

const std::vector<Sent>& capture() {
  static const std::vector<Sent> all = traffic();
  return all;
}

std::vector<Bytes> frames_of(const std::vector<Sent>& all) {
  std::vector<Bytes> frames;
  for (const Sent& s : all) frames.push_back(s.frame);
  return frames;
}

const std::string kEthernetSource = "02:00:00:00:00:01";
const std::string kEthernetDestination = "02:00:00:00:00:02";

// The columns Source, Destination, hardware source and destination of every frame, one line each.
std::vector<std::string> columns(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"-r", "{pcap}", "-T", "tabs", "-o",
                                   R"(gui.column.format:"Src","%s","Dst","%d","HwSrc","%hs","HwDst","%hd")"};
  args.insert(args.end(), more.begin(), more.end());
  const Output out = tshark_raw(lumo_only(), args, frames_of(capture()));
  detail::check(out);
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out.out)) {
    std::string cells;
    for (const std::string& cell : split(line, '\t')) {
      const size_t start = cell.find_first_not_of(' ');
      if (start == std::string::npos || cell == "\xe2\x86\x92") continue;  // padding and the arrow
      cells += (cells.empty() ? "" : "|") + cell.substr(start, cell.find_last_not_of(' ') - start + 1);
    }
    lines.push_back(cells);
  }
  return lines;
}

std::string expected_columns(const Sent& s) {
  const std::string source = s.source ? text_of(*s.source) : kEthernetSource;
  const std::string destination = s.destination ? text_of(*s.destination) : kEthernetDestination;
  return source + "|" + destination + "|" + kEthernetSource + "|" + kEthernetDestination;
}

// The network addresses in every pass: without a tree, with one holding our items (a filter on
// them), and in two passes; the link-layer addresses stay in the hardware columns.
TEST(Addresses, ColumnsShowTheStationsWithAndWithoutTree) {
  const std::vector<std::string> runs[] = {{}, {"-Y", "lumo.src || !lumo.src"}, {"-2"}, {"-Y", "frame"}};
  for (const auto& run : runs) {
    const std::vector<std::string> lines = columns(run);
    ASSERT_EQ(lines.size(), capture().size());
    for (size_t i = 0; i < capture().size(); ++i) {
      EXPECT_EQ(lines[i], expected_columns(capture()[i])) << capture()[i].name << " with " << testing::PrintToString(run);
    }
  }
}

TEST(Addresses, TextShowsAssignmentStationTypeCountryAndLinkLayerAddress) {
  EXPECT_EQ(text_of(kCar), "0.5.0.02-00-00-00-10-01");
  EXPECT_EQ(text_of(kManualCar), "1.5.0.02-00-00-00-10-01");
  EXPECT_EQ(text_of(kCarOfCountry), "0.5.291.02-00-00-00-10-01");
  EXPECT_EQ(text_of(kRoadSideUnit), "0.15.0.02-00-00-00-10-01");
  EXPECT_EQ(text_of(kHighest), "1.31.1023.ff-ff-ff-ff-ff-ff");
}

std::vector<int> matching(const std::string& filter) {
  const Output out =
      tshark_raw(lumo_only(), {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number"}, frames_of(capture()));
  detail::check(out);
  std::vector<int> numbers;
  for (const std::string& line : lines_of(out.out)) numbers.push_back(std::stoi(line));
  return numbers;
}

bool same(const std::optional<Address>& a, const Address& b) { return a && address(*a) == address(b); }

template <typename Pick>
std::vector<int> frames_where(Pick pick) {
  std::vector<int> numbers;
  for (size_t i = 0; i < capture().size(); ++i) {
    if (pick(capture()[i])) numbers.push_back(static_cast<int>(i + 1));
  }
  return numbers;
}

const Address kStations[] = {kCar, kManualCar, kCarOfCountry, kRoadSideUnit, kOtherCar, kDigits, kExponent, kHighest};

// "Apply as Filter" on a Source or Destination cell: the column's filter field, "==", the
// cell's text. It finds exactly the frames of that station, however close another one is.
TEST(Addresses, ColumnFilterFindsExactlyTheStationsFrames) {
  for (const Address& a : kStations) {
    SCOPED_TRACE(text_of(a));
    EXPECT_EQ(matching("lumo.src == " + text_of(a)), frames_where([&](const Sent& s) { return same(s.source, a); }));
    EXPECT_EQ(matching("lumo.dst == " + text_of(a)),
              frames_where([&](const Sent& s) { return same(s.destination, a); }));
  }
}

// The endpoint table's filter names either side; the conversation's both.
TEST(Addresses, TableFiltersFindTheStationsFrames) {
  for (const Address& a : kStations) {
    SCOPED_TRACE(text_of(a));
    EXPECT_EQ(matching("lumo.addr==" + text_of(a)),
              frames_where([&](const Sent& s) { return same(s.source, a) || same(s.destination, a); }));
  }
  EXPECT_EQ(matching("lumo.addr==" + text_of(kCar) + " && lumo.addr==" + text_of(kOtherCar)),
            (std::vector<int>{2, 14}));
  EXPECT_EQ(matching("lumo.src==" + text_of(kCar) + " && lumo.dst==" + text_of(kOtherCar)), (std::vector<int>{2}));
}

TEST(Addresses, RegisteredAsAddressTypeAndFields) {
  const auto fields = registered_fields(lumo_only());
  const struct {
    const char *abbrev, *label;
  } expected[] = {{"lumo.src", "Source"}, {"lumo.dst", "Destination"}, {"lumo.addr", "Source or Destination"}};
  for (const auto& e : expected) {
    const Registered* r = find_registered(fields, e.abbrev);
    ASSERT_NE(r, nullptr) << e.abbrev;
    EXPECT_EQ(r->label, e.label);
    EXPECT_EQ(r->type, "FT_STRING");
  }
}

// With network name resolution the station type reads as its text, and the link-layer address
// as the host names it; without, the address as it is.
TEST(Addresses, NameResolutionShowsTheStationType) {
  const std::vector<std::string> resolved = columns({"-N", "n"});
  ASSERT_EQ(resolved.size(), capture().size());
  EXPECT_EQ(resolved[0], "Passenger Car 02:00:00:00:10:01|" + kEthernetDestination + "|" + kEthernetSource + "|" +
                             kEthernetDestination);
  EXPECT_EQ(split(resolved[4], '|')[0], "Road Side Unit 02:00:00:00:10:01");
  EXPECT_EQ(split(resolved[7], '|')[0], "Unknown ff:ff:ff:ff:ff:ff");  // station type 31 has no text
  EXPECT_EQ(split(columns({"-n"})[0], '|')[0], text_of(kCar));
}

// ---------------------------------------------------------------- conversations and endpoints

// The rows of a -z table: the words of each line that starts with a station, units left out.
std::vector<std::vector<std::string>> table_rows(const std::string& z) {
  const Output out = tshark_raw(lumo_only(), {"-q", "-r", "{pcap}", "-z", z}, frames_of(capture()));
  detail::check(out);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : lines_of(out.out)) {
    std::vector<std::string> words;
    for (const std::string& word : split(line, ' ')) {
      if (!word.empty() && word != "bytes") words.push_back(word);
    }
    if (!words.empty() && words[0].find('-') != std::string::npos && words[0].find('.') != std::string::npos) {
      rows.push_back(words);
    }
  }
  return rows;
}

struct Counts {
  int frames = 0, bytes = 0;
};

TEST(StationTables, EndpointsCountWhatEachStationSentAndReceived) {
  std::map<std::string, std::pair<Counts, Counts>> expected;  // sent, received
  for (const Sent& s : capture()) {
    const int size = static_cast<int>(s.frame.size());
    if (!s.source) continue;
    Counts& sent = expected[text_of(*s.source)].first;
    sent.frames++;
    sent.bytes += size;
    if (!s.destination) continue;
    Counts& received = expected[text_of(*s.destination)].second;
    received.frames++;
    received.bytes += size;
  }
  const auto rows = table_rows("endpoints,lumo");
  ASSERT_EQ(rows.size(), expected.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row));
    ASSERT_EQ(row.size(), 7u);
    ASSERT_EQ(expected.count(row[0]), 1u);
    const auto& [sent, received] = expected[row[0]];
    EXPECT_EQ(row[1], std::to_string(sent.frames + received.frames));
    EXPECT_EQ(row[2], std::to_string(sent.bytes + received.bytes));
    EXPECT_EQ(row[3], std::to_string(sent.frames));
    EXPECT_EQ(row[4], std::to_string(sent.bytes));
    EXPECT_EQ(row[5], std::to_string(received.frames));
    EXPECT_EQ(row[6], std::to_string(received.bytes));
  }
}

// A conversation is between a packet's source and its destination; frames are a second apart,
// so a conversation starts at its first frame's index and lasts until its last.
TEST(StationTables, ConversationsCountEachDirectionAndWhenTheyWereSeen) {
  struct Conversation {
    Counts forth, back;  // first station to second, and back
    int first = -1, last = -1;
  };
  std::map<std::pair<std::string, std::string>, Conversation> expected;
  for (size_t i = 0; i < capture().size(); ++i) {
    const Sent& s = capture()[i];
    if (!s.source || !s.destination) continue;
    const std::string a = text_of(*s.source), b = text_of(*s.destination);
    const bool forth = a < b;
    Conversation& c = expected[forth ? std::make_pair(a, b) : std::make_pair(b, a)];
    Counts& counts = forth ? c.forth : c.back;
    counts.frames++;
    counts.bytes += static_cast<int>(s.frame.size());
    if (c.first < 0) c.first = static_cast<int>(i);
    c.last = static_cast<int>(i);
  }
  const auto rows = table_rows("conv,lumo");
  ASSERT_EQ(rows.size(), expected.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row));
    ASSERT_EQ(row.size(), 11u);
    ASSERT_EQ(row[1], "<->");
    const bool forth = row[0] < row[2];
    const auto key = forth ? std::make_pair(row[0], row[2]) : std::make_pair(row[2], row[0]);
    ASSERT_EQ(expected.count(key), 1u);
    const Conversation& c = expected[key];
    const Counts& a_to_b = forth ? c.forth : c.back;
    const Counts& b_to_a = forth ? c.back : c.forth;
    EXPECT_EQ(row[3], std::to_string(b_to_a.frames));
    EXPECT_EQ(row[4], std::to_string(b_to_a.bytes));
    EXPECT_EQ(row[5], std::to_string(a_to_b.frames));
    EXPECT_EQ(row[6], std::to_string(a_to_b.bytes));
    EXPECT_EQ(row[7], std::to_string(a_to_b.frames + b_to_a.frames));
    EXPECT_EQ(row[8], std::to_string(a_to_b.bytes + b_to_a.bytes));
    EXPECT_EQ(std::stod(row[9]), c.first);
    EXPECT_EQ(std::stod(row[10]), c.last - c.first);
  }
}

}  // namespace
