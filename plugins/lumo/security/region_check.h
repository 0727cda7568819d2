// Whether a location or a region lies within a certificate's region restriction. Circles and
// rectangles are checked; other regions are not.
#pragma once

#include "lumo/security/certificate_view.h"

namespace lumo::security {

enum class RegionFit : std::uint8_t { inside, outside, not_checked };

RegionFit location_in_region(const Location2d &location, const Region &region);
// Whether `inner` lies wholly within `outer`; an unrestricted inner region takes the outer one.
RegionFit region_in_region(const Region &inner, const Region &outer);

}  // namespace lumo::security
