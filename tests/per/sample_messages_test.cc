// The messages offered for the bundled sample capture decode cleanly and hold what they promise.
#include <gtest/gtest.h>

#include "harness.h"
#include "message_test_support.h"
#include "sample_messages.h"

namespace {

using namespace its::test;
using namespace its::test::asn1;

TEST(SampleMessages, DecodeCleanlyWithTheirContainers) {
  const Decoded d = decode({over_geonetworking(kCamPort, samples::vehicle_cam()),
                            over_geonetworking(kCamPort, samples::rsu_cam()),
                            over_geonetworking(kSarvPort, samples::roadworks_sarv())},
                           full_stack());
  for (const Frame& f : d.frames) {
    EXPECT_FALSE(f.malformed()) << f.dump();
    EXPECT_TRUE(f.experts().empty()) << f.dump();
  }
  EXPECT_COLUMNS(d[0], "CAM", "CAM StationID: 3001");
  EXPECT_SHOWNAME(d[0], "cam.lowFrequencyContainer", "lowFrequencyContainer: basicVehicleContainerLowFrequency (0)");
  EXPECT_SHOWNAME(d[0], "cam.pathHistory", "pathHistory: 3 items");
  EXPECT_SHOWNAME(d[0], "cam.specialVehicleContainer", "specialVehicleContainer: emergencyContainer (5)");

  EXPECT_COLUMNS(d[1], "CAM", "CAM StationID: 9001");
  EXPECT_SHOWNAME(d[1], "cam.stationType", "stationType: roadSideUnit (15)");
  EXPECT_SHOWNAME(d[1], "cam.protectedCommunicationZonesRSU", "protectedCommunicationZonesRSU: 2 items");

  EXPECT_COLUMNS(d[2], "SARV", "SARV StationID: 4001");
  for (const char* container : {"sarv.management_element", "sarv.situation_element", "sarv.location_element",
                                "sarv.alacarte_element"}) {
    EXPECT_HAS_FIELD(d[2], container);
  }
  EXPECT_SHOWNAME(d[2], "sarv.causeCode", "causeCode: roadworks (3)");
}

}  // namespace
