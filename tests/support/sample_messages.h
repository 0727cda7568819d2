// Messages for the bundled sample capture: the unaligned-PER bytes of each, ready to be carried
// on transport port 2001 (CAM), 2002 (SARV), 6002 (MAP) or 6001 (SPAT).
#pragma once

#include "harness.h"

namespace its::test::samples {

// A passenger car with its low-frequency container (path history of three points) and a
// special vehicle container (emergency, with light bar and siren in use).
Bytes vehicle_cam();
// A road-side unit announcing two protected communication zones.
Bytes rsu_cam();
// A road-works warning with the management, situation, location and a-la-carte containers.
Bytes roadworks_sarv();
// An intersection with a vehicle lane (nodes of several sizes and an absolute node, with
// connections), a crosswalk and a bike lane computed from it, speed limits, restriction classes
// and signal head locations.
Bytes intersection_map();
// The signal state of that intersection: two signal groups with their phases, timing and
// advisory speeds, a maneuver assist with vehicle positions and an active prioritization.
Bytes intersection_spat();

}  // namespace its::test::samples
