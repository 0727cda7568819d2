// Messages for the bundled sample capture: the unaligned-PER bytes of each, ready to be carried
// on transport port 2001 (CAM) or 2002 (SARV).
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

}  // namespace its::test::samples
