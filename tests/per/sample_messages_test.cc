// The messages offered for the bundled sample capture decode cleanly and hold what they promise.
#include <gtest/gtest.h>

#include "harness.h"
#include "message_test_support.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::messages;

// Decodes three sample messages in one run with the options full_stack() gives, and finds each
// frame again by the name it was paired with. One loop puts the same demand on all three: no
// malformed mark and no expert item. The checks after it are per message and compare columns,
// labels, item counts or the presence of containers.
TEST(SampleMessages, DecodeCleanlyWithTheirContainers) {
  const Decoded d = decode_named({{"vehicle cam", over_geonetworking(kCamPort, samples::vehicle_cam())},
                                  {"rsu cam", over_geonetworking(kCamPort, samples::rsu_cam())},
                                  {"roadworks sarv", over_geonetworking(kSarvPort, samples::roadworks_sarv())}},
                                 full_stack());
  // EXPECT rather than ASSERT, so one bad frame doesn't hide the others or the checks below; the
  // dump shows what was decoded.
  for (const Frame& f : d.frames) {
    EXPECT_FALSE(f.malformed()) << f.dump();
    EXPECT_TRUE(f.experts().empty()) << f.dump();
  }
  const Frame& vehicle = d["vehicle cam"];
  EXPECT_COLUMNS(vehicle, "CAM", "CAM StationID: 3001");
  EXPECT_SHOWNAME(vehicle, "cam.lowFrequencyContainer", "lowFrequencyContainer: basicVehicleContainerLowFrequency (0)");
  EXPECT_SHOWNAME(vehicle, "cam.pathHistory", "pathHistory: 3 items");
  EXPECT_SHOWNAME(vehicle, "cam.specialVehicleContainer", "specialVehicleContainer: emergencyContainer (5)");

  const Frame& rsu = d["rsu cam"];
  EXPECT_COLUMNS(rsu, "CAM", "CAM StationID: 9001");
  EXPECT_SHOWNAME(rsu, "cam.stationType", "stationType: roadSideUnit (15)");
  EXPECT_SHOWNAME(rsu, "cam.protectedCommunicationZonesRSU", "protectedCommunicationZonesRSU: 2 items");

  const Frame& roadworks = d["roadworks sarv"];
  EXPECT_COLUMNS(roadworks, "SARV", "SARV StationID: 4001");
  // Presence is enough for these four; the one label compared is the cause code's.
  for (const char* container : {"sarv.management_element", "sarv.situation_element", "sarv.location_element",
                                "sarv.alacarte_element"}) {
    EXPECT_HAS_FIELD(roadworks, container);
  }
  EXPECT_SHOWNAME(roadworks, "sarv.causeCode", "causeCode: roadworks (3)");
}

}  // namespace
