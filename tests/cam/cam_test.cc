// CAM messages encoded here in unaligned PER, carried over GeoNetworking and the transport to
// port 2001, and decoded by the real host with the CAM plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "message_test_support.h"
#include "per_messages.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;
using namespace its::test::per;

using Lines = std::vector<std::string>;

// Describes CAMs as plain structs, encodes them, wraps them for the CAM port and lets the host
// dissect the frames; the tests then compare the resulting item tree, columns and filter results
// with what was put in. Tests that need several messages send them through one decode_named call
// and pick frames by name, the others decode a single frame. Most cases start from a default Cam
// and change only the part under test. The fully populated CAM is shared by the baseline,
// presence-bit, subtree and damage tests, so a change to its values reaches all of them.
Decoded decode_cams(const std::vector<Named<Cam>>& cams) {
  NamedFrames frames;
  for (auto& [name, c] : cams) frames.push_back({name, over_geonetworking(kCamPort, encode(c))});
  return decode_named(frames, full_stack());
}

// Extra host arguments, such as a preference override, pass through full_stack; without any, the
// host runs with the plain plug-in setup.
Decoded decode_cam(const Cam& cam, std::vector<std::string> args = {}) {
  return decode(over_geonetworking(kCamPort, encode(cam)), full_stack(std::move(args)));
}

// ---------------------------------------------------------------- a CAM with everything

Cam everything_cam() {
  // Fills the vehicle container with all the optional parts that the test of absent containers
  // lists, and adds both optional containers. Many values are large, negative or near a limit, so
  // a wrong width or offset in decoding shows up as a wrong number.
  Cam cam;
  // The station ID is the largest 32-bit value. The same number is written out in the end-to-end
  // test's column text and in kCamDamage, so the three must change together.
  cam.header = {2, 2, 4294967295};
  cam.generation_delta_time = 1;
  cam.station_type = 10;
  cam.position = {-900000000, 1800000001, {4094, 1, 2700}, {-100000, 15}};
  BasicVehicleHighFrequency hf;
  hf.heading = {3601, 127};
  hf.speed = {16383, 1};
  hf.drive_direction = 1;
  hf.vehicle_length = {1023, 4};
  hf.vehicle_width = 62;
  hf.longitudinal_acceleration = {-160, 102};
  hf.curvature = {-30000, 6};
  hf.curvature_mode = 2;
  hf.yaw_rate = {-32766, 0};
  // A bit string is given as a number and a length, with the first bit on the wire leftmost: seven
  // bits 1010101 fill a byte as 1010 1010, the last bit being padding.
  hf.acceleration_control = BitString{0b1010101, 7};
  hf.lane_position = -1;
  hf.steering_wheel_angle = ValueConfidence{-511, 1};
  hf.lateral_acceleration = ValueConfidence{-1, 1};
  hf.vertical_acceleration = ValueConfidence{161, 101};
  hf.performance_class = 2;
  hf.toll_zone = CenDsrcTollingZone{0, -10, 134217727};
  // The container is assigned as a whole once it is complete; high_frequency holds one
  // alternative, here the vehicle one, so the road-side container cannot appear in this CAM.
  cam.high_frequency = hf;
  // Two path points, one with a time and one without, so both states of the optional time occur in
  // the same list.
  cam.low_frequency = LowFrequency{7, {0b00000001, 8}, {{{-131071, 131072, -12700}, 65535}, {{10, -10, 12800}, {}}}};
  // The safety car container with all its optional parts set, the counterpart of the
  // SafetyCarMinimal case, which leaves them out.
  cam.special_vehicle = SafetyCar{{0b01, 2}, CauseCode{0, 255}, 3, 1};
  return cam;
}

// Ethernet, GeoNetworking, transport, then the CAM down to its last field.
TEST(Cam, EveryContainerEndToEnd) {
  const Decoded d = decode_cam(everything_cam());
  const Frame& f = only_frame(d);
  EXPECT_COLUMNS(f, "CAM", "CAM StationID: 4294967295");
  EXPECT_FALSE(f.malformed());
  EXPECT_FIELD(f, "kest.dport", "2001");
  // Compares the whole CAM subtree with a stored baseline, so a change to a value in
  // everything_cam() or to the wording of an item needs a matching baseline.
  EXPECT_MATCHES_BASELINE(item_lines(f, "cam", "cam"), "cam/every-container");
}

// ---------------------------------------------------------------- special vehicle containers

struct SpecialCase {
  // Becomes the suffix of the generated test name, so it must be unique in the list and made of
  // letters and digits only.
  std::string name;
  // Assigned straight to Cam::special_vehicle; the type of the value selects which container is
  // encoded.
  SpecialVehicle container;
  Lines expected;  // the specialVehicleContainer item and what lies below it
};

// Carries no state of its own; each case builds its CAM afresh in the test body.
class SpecialVehicleContainers : public ::testing::TestWithParam<SpecialCase> {};

// Puts the container into an otherwise default CAM, then compares the item and everything listed
// below it line by line. A missing, additional or reordered line fails the case, not just a wrong
// value.
TEST_P(SpecialVehicleContainers, Decode) {
  Cam cam;
  cam.special_vehicle = GetParam().container;
  const Decoded d = decode_cam(cam);
  EXPECT_FALSE(only_frame(d).malformed());
  EXPECT_LINES(item_lines(only_frame(d), "cam.specialVehicleContainer", "cam"), GetParam().expected);
}

// Expected bit strings show the value left-aligned in its bytes: the four bits 1001 become byte 90
// with 4 pad bits, and the 14 bits of RoadWorks become 6004 with 2. Named bits are listed even
// when the string is too short to hold them: RoadWorksMinimal sends a single 1 bit, which has no
// named item, and the lane items for the second and third bits both read False. Optional parts
// left empty must produce no line at all.
INSTANTIATE_TEST_SUITE_P(
    Cam, SpecialVehicleContainers,
    ::testing::Values(
        SpecialCase{"PublicTransportWithActivation",
                    PublicTransport{true, PtActivation{2, Bytes{0xde, 0xad, 0xbe}}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: publicTransportContainer (0)",
                     "  cam.publicTransportContainer_element = publicTransportContainer",
                     "    cam.embarkationStatus = .... 1... embarkationStatus: True",
                     "    cam.ptActivation_element = ptActivation",
                     "      cam.ptActivationType = ptActivationType: vdv-50149CodingType (2)",
                     "      cam.ptActivationData = ptActivationData: deadbe"}},
        SpecialCase{"PublicTransportWithoutActivation",
                    PublicTransport{false, {}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: publicTransportContainer (0)",
                     "  cam.publicTransportContainer_element = publicTransportContainer",
                     "    cam.embarkationStatus = .... 0... embarkationStatus: False"}},
        SpecialCase{"SpecialTransport",
                    SpecialTransport{{0b1001, 4}, {0b10, 2}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: specialTransportContainer (1)",
                     "  cam.specialTransportContainer_element = specialTransportContainer",
                     "    cam.specialTransportType = specialTransportType: 90 [bit length 4, 4 LSB pad bits, 1001 .... decimal value 9]",
                     "      cam.heavyLoad = 1... .... = heavyLoad: True",
                     "      cam.excessWidth = .0.. .... = excessWidth: False",
                     "      cam.excessLength = ..0. .... = excessLength: False",
                     "      cam.excessHeight = ...1 .... = excessHeight: True",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: 80 [bit length 2, 6 LSB pad bits, 10.. .... decimal value 2]",
                     "      cam.lightBarActivated = 1... .... = lightBarActivated: True",
                     "      cam.sirenActivated = .0.. .... = sirenActivated: False"}},
        SpecialCase{"DangerousGoods",
                    DangerousGoods{19},
                    {"cam.specialVehicleContainer = specialVehicleContainer: dangerousGoodsContainer (2)",
                     "  cam.dangerousGoodsContainer_element = dangerousGoodsContainer",
                     "    cam.dangerousGoodsBasic = dangerousGoodsBasic: miscellaneousDangerousSubstances (19)"}},
        SpecialCase{"RoadWorks",
                    RoadWorksBasic{6, {0b11, 2}, ClosedLanes{2, {0b01100000000001, 14}, {}}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: roadWorksContainerBasic (3)",
                     "  cam.roadWorksContainerBasic_element = roadWorksContainerBasic",
                     "    cam.roadworksSubCauseCode = roadworksSubCauseCode: winterService (6)",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: c0 [bit length 2, 6 LSB pad bits, 11.. .... decimal value 3]",
                     "      cam.lightBarActivated = 1... .... = lightBarActivated: True",
                     "      cam.sirenActivated = .1.. .... = sirenActivated: True",
                     "    cam.closedLanes_element = closedLanes",
                     "      cam.hardShoulderStatus = hardShoulderStatus: availableForDriving (2)",
                     "      cam.drivingLaneStatus = drivingLaneStatus: 6004 [bit length 14, 2 LSB pad bits, 0110 0000  0000 01.. decimal value 6145]",
                     "        cam.outermostLaneClosed = .1.. .... = outermostLaneClosed: True",
                     "        cam.secondLaneFromOutsideClosed = ..1. .... = secondLaneFromOutsideClosed: True"}},
        SpecialCase{"RoadWorksMinimal",
                    RoadWorksBasic{{}, {0, 2}, ClosedLanes{{}, {0b1, 1}, {}}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: roadWorksContainerBasic (3)",
                     "  cam.roadWorksContainerBasic_element = roadWorksContainerBasic",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: 00 [bit length 2, 6 LSB pad bits, 00.. .... decimal value 0]",
                     "      cam.lightBarActivated = 0... .... = lightBarActivated: False",
                     "      cam.sirenActivated = .0.. .... = sirenActivated: False",
                     "    cam.closedLanes_element = closedLanes",
                     "      cam.drivingLaneStatus = drivingLaneStatus: 80 [bit length 1, 7 LSB pad bits, 1... .... decimal value 1]",
                     "        cam.outermostLaneClosed = .0.. .... = outermostLaneClosed: False",
                     "        cam.secondLaneFromOutsideClosed = ..0. .... = secondLaneFromOutsideClosed: False"}},
        SpecialCase{"Rescue",
                    Rescue{{0b01, 2}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: rescueContainer (4)",
                     "  cam.rescueContainer_element = rescueContainer",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: 40 [bit length 2, 6 LSB pad bits, 01.. .... decimal value 1]",
                     "      cam.lightBarActivated = 0... .... = lightBarActivated: False",
                     "      cam.sirenActivated = .1.. .... = sirenActivated: True"}},
        SpecialCase{"Emergency",
                    Emergency{{0b11, 2}, CauseCode{95, 2}, BitString{0b01, 2}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: emergencyContainer (5)",
                     "  cam.emergencyContainer_element = emergencyContainer",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: c0 [bit length 2, 6 LSB pad bits, 11.. .... decimal value 3]",
                     "      cam.lightBarActivated = 1... .... = lightBarActivated: True",
                     "      cam.sirenActivated = .1.. .... = sirenActivated: True",
                     "    cam.incidentIndication_element = incidentIndication",
                     "      cam.causeCode = causeCode: emergencyVehicleApproaching (95)",
                     "      cam.subCauseCode = subCauseCode: 2",
                     "    cam.emergencyPriority = emergencyPriority: 40 [bit length 2, 6 LSB pad bits, 01.. .... decimal value 1]",
                     "      cam.requestForRightOfWay = 0... .... = requestForRightOfWay: False",
                     "      cam.requestForFreeCrossingAtATrafficLight = .1.. .... = requestForFreeCrossingAtATrafficLight: True"}},
        SpecialCase{"SafetyCarMinimal",
                    SafetyCar{{0b10, 2}, {}, {}, {}},
                    {"cam.specialVehicleContainer = specialVehicleContainer: safetyCarContainer (6)",
                     "  cam.safetyCarContainer_element = safetyCarContainer",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: 80 [bit length 2, 6 LSB pad bits, 10.. .... decimal value 2]",
                     "      cam.lightBarActivated = 1... .... = lightBarActivated: True",
                     "      cam.sirenActivated = .0.. .... = sirenActivated: False"}},
        // An extension value of the TrafficRule enumeration.
        SpecialCase{"SafetyCarTrafficRuleExtension",
                    SafetyCar{{0, 2}, {}, 4, 255},
                    {"cam.specialVehicleContainer = specialVehicleContainer: safetyCarContainer (6)",
                     "  cam.safetyCarContainer_element = safetyCarContainer",
                     "    cam.lightBarSirenInUse = lightBarSirenInUse: 00 [bit length 2, 6 LSB pad bits, 00.. .... decimal value 0]",
                     "      cam.lightBarActivated = 0... .... = lightBarActivated: False",
                     "      cam.sirenActivated = .0.. .... = sirenActivated: False",
                     "    cam.trafficRule = trafficRule: Unknown (4)",
                     "    cam.speedLimit = speedLimit: 255"}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- containers present or absent

TEST(Cam, WithoutLowFrequencyAndSpecialVehicleContainers) {
  Cam cam;  // a basic vehicle high-frequency container without any of its optional parts
  const Decoded d = decode_cam(cam);
  const Frame& f = only_frame(d);
  const Field* parameters = f.find("cam.camParameters_element");
  ASSERT_NE(parameters, nullptr);
  Lines children;
  // Nested items are indented by two spaces, so keeping only the lines without that indent leaves
  // the direct children of the parameters. This proves that exactly two containers are present
  // without repeating what they contain.
  for (auto& line : item_lines(*parameters, "cam")) {
    if (line.rfind("  ", 0) != 0) children.push_back(line);
  }
  EXPECT_LINES(children, (Lines{"cam.basicContainer_element = basicContainer",
                                "cam.highFrequencyContainer = highFrequencyContainer: basicVehicleContainerHighFrequency (0)"}));
  // Each optional part of the vehicle container has to be missing altogether; an item showing a
  // default value would fail here.
  for (const char* absent : {"cam.accelerationControl", "cam.lanePosition", "cam.steeringWheelAngle_element",
                             "cam.lateralAcceleration_element", "cam.verticalAcceleration_element",
                             "cam.performanceClass", "cam.cenDsrcTollingZone_element"}) {
    EXPECT_NO_FIELD(f, absent);
  }
  // Reading it correctly shows that the omitted parts did not shift the fields that are there.
  EXPECT_FIELD(f, "cam.yawRateConfidence", "8");  // the last mandatory field
  EXPECT_FALSE(f.malformed());
}

// The presence bits of the CAM's parameters, as the host's PER routines show them: hidden, unless
// the host's preference for its internal items says to show them.
TEST(Cam, PresenceBitsHiddenUnlessTheHostIsToldToShowThem) {
  struct Case {
    std::vector<std::string> args;
    // The flag expected on each presence item; the items and their text are the same in both runs.
    bool hidden;
  };
  for (const Case& c : {Case{{}, true}, Case{{"-o", "per.display_internal_per_fields:TRUE"}, false}}) {
    Cam cam = everything_cam();
    // Dropping this container while keeping the low-frequency one gives one optional bit of each
    // value, so swapped or inverted bits would be noticed.
    cam.special_vehicle.reset();
    const Decoded d = decode_cam(cam, c.args);
    const Field* parameters = only_frame(d).find("cam.camParameters_element");
    ASSERT_NE(parameters, nullptr);
    Lines bits;  // the items ahead of the first container
    for (const Field& f : parameters->children) {
      // The presence items come before the containers, so the first item from outside the per.
      // group ends the run. Without the break the loop would go on into the containers.
      if (f.name.rfind("per.", 0) != 0) break;
      bits.push_back(f.showname);
      EXPECT_EQ(f.hidden, c.hidden) << f.showname;
    }
    // PER sends the extension bit first and then one bit per optional component, in order. Here
    // that is 0, 1, 0, in the top three bits of a byte.
    EXPECT_LINES(bits, (Lines{"0... .... Extension Bit: False",
                              ".1.. .... Optional Field Bit: True (lowFrequencyContainer is present)",
                              "..0. .... Optional Field Bit: False (specialVehicleContainer is NOT present)"}));
  }
}

// ---------------------------------------------------------------- road-side unit

std::vector<ProtectedCommunicationZone> zones(size_t n) {
  // Each zone gets its own latitude and identifier, counted up from 488000000 and 100, so a test
  // can tell from the last item whether the whole list was read in order. The other members keep
  // their defaults.
  std::vector<ProtectedCommunicationZone> out;
  for (size_t i = 0; i < n; ++i) {
    ProtectedCommunicationZone z;
    z.latitude = 488000000 + static_cast<int64_t>(i);
    z.id = static_cast<int64_t>(100 + i);
    out.push_back(z);
  }
  return out;
}

TEST(Cam, RoadSideUnitZones) {
  Cam without_list, one_zone, most_zones;
  for (Cam* c : {&without_list, &one_zone, &most_zones}) c->station_type = 15;
  // Here the zone list itself is absent, which differs from an empty list: the container must
  // appear with nothing below it.
  without_list.high_frequency = RsuHighFrequency{};
  // Every optional part, an expiry time beyond 32 bits (the largest 42-bit value) and a radius
  // beyond the root range.
  one_zone.high_frequency = RsuHighFrequency{std::vector<ProtectedCommunicationZone>{
      {0, 4398046511103, 900000001, -1800000000, 300, 134217727}}};
  most_zones.high_frequency = RsuHighFrequency{zones(16)};
  const Decoded d = decode_cams({{"without_list", without_list}, {"one_zone", one_zone}, {"most_zones", most_zones}});

  EXPECT_LINES(item_lines(d["without_list"], "cam.highFrequencyContainer", "cam"),
               (Lines{"cam.highFrequencyContainer = highFrequencyContainer: rsuContainerHighFrequency (1)",
                      "  cam.rsuContainerHighFrequency_element = rsuContainerHighFrequency"}));
  EXPECT_LINES(
      item_lines(d["one_zone"], "cam.highFrequencyContainer", "cam"),
      (Lines{"cam.highFrequencyContainer = highFrequencyContainer: rsuContainerHighFrequency (1)",
             "  cam.rsuContainerHighFrequency_element = rsuContainerHighFrequency",
             "    cam.protectedCommunicationZonesRSU = protectedCommunicationZonesRSU: 1 item",
             "      cam.ProtectedCommunicationZone_element = ProtectedCommunicationZone",
             "        cam.protectedZoneType = protectedZoneType: cenDsrcTolling (0)",
             "        cam.expiryTime = expiryTime: 4398046511103",
             "        cam.protectedZoneLatitude = protectedZoneLatitude: unavailable (900000001)",
             "        cam.protectedZoneLongitude = protectedZoneLongitude: -1800000000",
             "        cam.protectedZoneRadius = protectedZoneRadius: 300",
             "        cam.protectedZoneID = protectedZoneID: 134217727"}));
  // An item counting the list shows the number of entries as its value. The last of the 16 zones
  // has index 15, hence identifier 115 and latitude 488000015 below.
  EXPECT_FIELD(d["most_zones"], "cam.protectedCommunicationZonesRSU", "16");
  const auto ids = d["most_zones"].find_all("cam.protectedZoneID");
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.back()->show, "115");
  EXPECT_EQ(d["most_zones"].find_all("cam.protectedZoneLatitude").back()->show, "488000015");
  for (const Frame& f : d.frames) {
    EXPECT_FALSE(f.malformed()) << f.dump();
    // None of these CAMs sets a station ID, so the column shows the one a default Cam carries.
    EXPECT_COLUMNS(f, "CAM", "CAM StationID: 1234567");
  }
}

// A 42-bit time at each of the eight bit offsets within a byte: a zone without radius and
// identifier takes 109 bits, so the expiry times of consecutive zones start 5 bits further on
// (bit 3 of a byte first, then 0, 5, 2, 7, 4, 1, 6). The item covers the bytes its bits lie
// on: seven from bit 7, six otherwise.
TEST(Cam, ExpiryTimesAtEveryBitOffset) {
  struct Case {
    uint64_t time;
    // The distance in bytes from the first expiry time, and the number of bytes the item covers.
    // The first time starts at bit 3 of its byte, so the one at index 4 starts 3 + 4 * 109 = 439
    // bits on: byte 54, bit 7. From there 42 bits reach to bit 49, which needs 7 bytes.
    int byte_after_first, size;
  };
  // The values include none and all of the 42 bits set, all but the lowest, the two alternating
  // patterns and the top bit alone, so a bit lost or shifted at either end changes the number.
  // Keep the order: the positions depend on the index, not on the time.
  const Case cases[] = {
      {0, 0, 6},
      {1, 14, 6},
      {4398046511103, 27, 6},
      {4398046511102, 41, 6},
      {0x2aaaaaaaaaa, 54, 7},
      {0x15555555555, 68, 6},
      {630000000000, 82, 6},
      {1ull << 41, 95, 6},
  };
  Cam cam;
  cam.station_type = 15;
  std::vector<ProtectedCommunicationZone> list;
  for (const Case& c : cases) {
    ProtectedCommunicationZone z;
    // Only the time is set. Giving a zone a radius or an identifier would lengthen it beyond 109
    // bits and move the offsets of the zones after it.
    z.expiry_time = c.time;
    list.push_back(z);
  }
  cam.high_frequency = RsuHighFrequency{list};
  const Decoded d = decode_cam(cam);
  const Frame& f = only_frame(d);
  const auto items = f.find_all("cam.expiryTime");
  // The loop below indexes cases by item, so the counts must agree before it runs.
  ASSERT_EQ(items.size(), std::size(cases));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i]->show, std::to_string(cases[i].time));
    // Measured from the first item rather than from the start of the frame, so the length of the
    // headers in front does not matter.
    EXPECT_EQ(items[i]->pos - items[0]->pos, cases[i].byte_after_first);
    EXPECT_EQ(items[i]->size, cases[i].size);
  }
  EXPECT_FALSE(f.malformed());
}

// ---------------------------------------------------------------- path history

PathHistory points(size_t n) {
  // Point k moves by -10k, 20k and k, and only points with an even index carry a time, k + 1.
  // Neighbouring points therefore differ in length on the wire, which makes a misread presence bit
  // upset what follows.
  PathHistory out;
  for (size_t i = 0; i < n; ++i) {
    const auto k = static_cast<int64_t>(i);
    out.push_back(PathPoint{{-10 * k, 20 * k, k}, i % 2 == 0 ? std::optional<int64_t>(k + 1) : std::nullopt});
  }
  return out;
}

TEST(Cam, PathHistoryOfNoneAndOfTheMostPoints) {
  Cam empty, full;
  // The path history cannot be left out of this container, so an empty one still yields an item,
  // counting 0.
  empty.low_frequency = LowFrequency{0, {0xff, 8}, {}};
  full.low_frequency = LowFrequency{0, {0, 8}, points(40)};
  full.special_vehicle = DangerousGoods{4};  // something after the list
  const Decoded d = decode_cams({{"empty", empty}, {"full", full}});

  EXPECT_SHOWNAME(d["empty"], "cam.pathHistory", "pathHistory: 0 items");
  EXPECT_NO_FIELD(d["empty"], "cam.PathPoint_element");
  EXPECT_SHOWNAME(d["empty"], "cam.exteriorLights", "exteriorLights: ff [bit length 8, 1111 1111 decimal value 255]");

  EXPECT_SHOWNAME(d["full"], "cam.pathHistory", "pathHistory: 40 items");
  EXPECT_EQ(d["full"].find_all("cam.PathPoint_element").size(), 40u);
  // Of the indexes 0 to 39, the 20 even ones have a time. The last point is k = 39, giving -390
  // and 780, while the last time belongs to k = 38 and is 39.
  EXPECT_EQ(d["full"].find_all("cam.pathDeltaTime").size(), 20u);
  EXPECT_EQ(d["full"].find_all("cam.deltaLatitude").back()->show, "-390");
  EXPECT_EQ(d["full"].find_all("cam.deltaLongitude").back()->show, "780");
  EXPECT_EQ(d["full"].find_all("cam.pathDeltaTime").back()->show, "39");
  EXPECT_SHOWNAME(d["full"], "cam.dangerousGoodsBasic", "dangerousGoodsBasic: explosives5 (4)");
  for (const Frame& f : d.frames) EXPECT_FALSE(f.malformed()) << f.dump();
}

// ---------------------------------------------------------------- extensions

TEST(Cam, ValuesBeyondExtensibleRootRanges) {
  Cam cam;
  BasicVehicleHighFrequency hf;
  hf.curvature_mode = 3;  // the first extension value of CurvatureCalculationMode
  cam.high_frequency = hf;
  // The first time lies outside the root range and so takes the extended form; the second, 1, is
  // back in the root form. Reading the first with a wrong length would spoil the second point.
  cam.low_frequency = LowFrequency{1, {0, 8}, {{{1, 2, 3}, 70000}, {{4, 5, 6}, 1}}};
  const Decoded d = decode_cam(cam);
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed()) << f.dump();
  // The host has no name for an extension value, so it shows the number as Unknown; this alone
  // must not mark the frame as malformed.
  EXPECT_SHOWNAME(f, "cam.curvatureCalculationMode", "curvatureCalculationMode: Unknown (3)");
  const auto times = f.find_all("cam.pathDeltaTime");
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0]->show, "70000");
  EXPECT_EQ(times[1]->showname, "pathDeltaTime: tenMilliSecondsInPast (1)");
  // What follows the extended values is still in place.
  EXPECT_SHOWNAME(f, "cam.yawRateConfidence", "yawRateConfidence: unavailable (8)");
  // The last value of the last path point, so the whole list was read at the right offsets.
  EXPECT_EQ(f.find_all("cam.deltaAltitude").back()->show, "6");
}

TEST(Cam, UnknownHighFrequencyAlternativeIsSkipped) {
  Cam cam;
  // PER wraps an extension alternative with its length, which lets a decoder step over contents it
  // does not know. The two bytes are arbitrary.
  cam.high_frequency = UnknownAlternative{0, Bytes{0x12, 0x34}};
  // Comes after the skipped alternative, so its light bar value can be right only if the skip
  // ended at the right bit.
  cam.special_vehicle = Rescue{{0b10, 2}};
  const Decoded d = decode_cam(cam);
  const Frame& f = only_frame(d);
  EXPECT_FALSE(f.malformed()) << f.dump();
  EXPECT_NO_FIELD(f, "cam.basicVehicleContainerHighFrequency_element");
  EXPECT_NO_FIELD(f, "cam.rsuContainerHighFrequency_element");
  EXPECT_SHOWNAME(f, "cam.lightBarSirenInUse",
                  "lightBarSirenInUse: 80 [bit length 2, 6 LSB pad bits, 10.. .... decimal value 2]");
}

// ---------------------------------------------------------------- named bits

// Each named bit is an item under its bit string, on the message byte where its value byte
// begins, so filters on named bits select what the wire says.
Cam with_lights(uint64_t lights) {
  // The highest bit of the argument is the first named light: 0x80 turns on only the low beam and
  // 0x01 only the parking lights.
  Cam cam;
  cam.low_frequency = LowFrequency{0, {lights, 8}, {}};
  return cam;
}

const std::vector<Named<Cam>>& light_cams() {
  // The order is part of the contract: the filter test refers to these CAMs by frame number, 1 for
  // all_lights up to 4 for no_low_frequency. Add new entries at the end and extend the expected
  // lists there.
  static const std::vector<Named<Cam>> cams{{"all_lights", with_lights(0xff)},
                                            {"low_beam", with_lights(0x80)},
                                            {"parking_lights", with_lights(0x01)},
                                            {"no_low_frequency", Cam{}}};
  return cams;
}

TEST(Cam, NamedBitsStandUnderTheirBitString) {
  const Decoded d = decode_cams(light_cams());
  const Frame& f = d["low_beam"];
  ITS_TRACE_FRAME(f);
  const Field* lights = f.find("cam.exteriorLights");
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->showname, "exteriorLights: 80 [bit length 8, 1000 0000 decimal value 128]");
  // One child for each bit of the string, whether set or not; this frame has only one bit set.
  ASSERT_EQ(lights->children.size(), 8u);
  const Field* cam = f.find("cam");
  for (const Field& bit : lights->children) {
    EXPECT_EQ(bit.size, 1);
    // In unaligned PER the value byte may straddle two message bytes. All eight items must still
    // point at the same one, and the checks below keep it within the CAM's own bytes.
    EXPECT_EQ(bit.pos, lights->children[0].pos) << "one value byte, one message byte";
    EXPECT_GE(bit.pos, cam->pos);
    EXPECT_LT(bit.pos, cam->pos + cam->size);
  }
  EXPECT_SHOWNAME(f, "cam.lowBeamHeadlightsOn", "1... .... = lowBeamHeadlightsOn: True");
  EXPECT_SHOWNAME(f, "cam.parkingLightsOn", ".... ...0 = parkingLightsOn: False");
  // Without the container there is no item at all, rather than one reading False; the filter test
  // relies on this difference.
  EXPECT_NO_FIELD(d["no_low_frequency"], "cam.lowBeamHeadlightsOn");
  for (const Frame& frame : d.frames) EXPECT_FALSE(frame.malformed()) << frame.dump();
}

TEST(Cam, EachBitStringOpensTheSubtreeOfItsOwnType) {
  std::vector<Bytes> frames;
  for (const auto& [name, cam] : light_cams()) frames.push_back(over_geonetworking(kCamPort, encode(cam)));
  // The light CAMs carry no bit string other than the exterior lights; the full CAM adds the
  // acceleration control and the light bar, so different bit string types are compared.
  frames.push_back(over_geonetworking(kCamPort, encode(everything_cam())));
  expect_own_bit_string_subtrees(frames, "cam.", 3);
}

TEST(Cam, NamedBitFiltersSelectTheFramesWhoseBitsSaySo) {
  // A comparison needs the field to exist: frame 4 has no lights, so it fails == 0 as well as ==
  // 1. A bare field name asks only for presence, so it keeps frame 2 although its parking light is
  // off, and the negated form keeps just frame 4.
  const struct {
    const char* filter;
    std::vector<int> frames;
  } cases[] = {
      {"cam.lowBeamHeadlightsOn == 1", {1, 2}},
      {"cam.lowBeamHeadlightsOn == 0", {3}},
      {"cam.parkingLightsOn == 1", {1, 3}},
      {"cam.parkingLightsOn", {1, 2, 3}},  // present wherever there are exterior lights
      {"!cam.highBeamHeadlightsOn", {4}},
  };
  std::vector<Bytes> frames;
  // Frames are numbered from 1 in the order they are added here, which the expected lists assume.
  for (const auto& [name, cam] : light_cams()) frames.push_back(over_geonetworking(kCamPort, encode(cam)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(frames_kept(frames, c.filter), c.frames);
  }
}

// ---------------------------------------------------------------- damaged messages

const DamageCase kCamDamage{kCamPort, "cam", "CAM", "cam.stationID", "4294967295"};

// Cuts the full CAM because it holds every optional container, so the cuts fall inside as many
// different fields as one message can offer.
TEST(Cam, TruncatedAtEveryByte) { expect_every_cut_marked(encode(everything_cam()), kCamDamage); }

TEST(Cam, RandomBitFlipsNeverBreakTheHost) {
  // Starts from three messages rather than one, since a single CAM holds just one high-frequency
  // alternative and flips would mostly stay within its layout.
  expect_bit_flips_survive({encode(everything_cam()), samples::vehicle_cam(), samples::rsu_cam()}, 100, 2001, kCamDamage);
}

}  // namespace
