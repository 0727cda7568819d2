/*
 * Decides whether a position or a whole region lies inside another region. Circles are judged by
 * great-circle distance, rectangles by comparing integer coordinates. location_in_region() handles
 * a single point, and region_in_region() uses it for mixed shapes by testing the inner region's
 * extreme points. Nothing is stored, and a region kind that cannot be judged yields its own
 * result, separate from outside.
 */
#include "lumo/security/region_check.h"

#include <cmath>

namespace lumo::security {
namespace {

constexpr double kEarthRadius = 6371000.0;  // metres, the mean radius
constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitsPerDegree = 1e7;  // 1/10 micro-degree

// Dividing by a double keeps the fraction: 450000000 units are 45 degrees, about 0.785 radians.
double radians(std::int32_t units) { return units / kUnitsPerDegree * kPi / 180.0; }

// Great-circle distance in metres (haversine).
double distance(const Location2d &a, const Location2d &b) {
  const double lat1 = radians(a.latitude), lat2 = radians(b.latitude);
  const double dlat = lat2 - lat1, dlon = radians(b.longitude) - radians(a.longitude);
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can push h slightly above 1 for opposite points on the globe, where asin would give
  // NaN and every comparison with it would fail.
  return 2 * kEarthRadius * std::asin(std::sqrt(std::fmin(1.0, h)));
}

bool in_circle(const Location2d &location, const Circle &circle) {
  // The edge counts as inside.
  return distance(location, circle.centre) <= circle.radius;
}

// A rectangle whose west edge lies east of its east edge crosses the 180th meridian.
bool in_rectangle(const Location2d &location, const Rectangle &rectangle) {
  // Both latitude bounds are inclusive. This test comes first because it is the same whether or
  // not the rectangle crosses the 180th meridian.
  if (location.latitude > rectangle.northwest.latitude || location.latitude < rectangle.southeast.latitude) {
    return false;
  }
  const std::int32_t west = rectangle.northwest.longitude, east = rectangle.southeast.longitude;
  // With west at 1790000000 and east at -1790000000, longitude 1795000000 passes by the first half
  // of the second test, while 0 fails both halves.
  return west <= east ? location.longitude >= west && location.longitude <= east
                      : location.longitude >= west || location.longitude <= east;
}

bool in_any_rectangle(const Location2d &location, const std::vector<Rectangle> &rectangles) {
  for (const Rectangle &r : rectangles) {
    if (in_rectangle(location, r)) return true;
  }
  // An empty list also ends here, so it contains no location.
  return false;
}

// Degrees (in 1/10 micro-degree) that `metres` span along a meridian, and along the
// parallel at `latitude`.
std::int64_t latitude_span(double metres) { return std::llround(metres / kEarthRadius * 180.0 / kPi * kUnitsPerDegree); }
std::int64_t longitude_span(double metres, std::int32_t latitude) {
  // Parallels shrink with the cosine of the latitude, so the same distance spans more longitude
  // away from the equator: 1000 metres are about 89932 units at latitude 0 and about twice that at
  // 60 degrees.
  const double c = std::cos(radians(latitude));
  return c <= 0 ? 1800000000 : std::llround(metres / (kEarthRadius * c) * 180.0 / kPi * kUnitsPerDegree);
}

Location2d offset(const Location2d &centre, std::int64_t dlat, std::int64_t dlon) {
  return {static_cast<std::int32_t>(centre.latitude + dlat), static_cast<std::int32_t>(centre.longitude + dlon)};
}

// The points of the inner region that must lie within the outer: a rectangle's corners, a
// circle's northern, southern, eastern and western ends (exact for a rectangle around it,
// the circle's own distance rule for a circle).
std::vector<Location2d> extreme_points(const Region &region) {
  std::vector<Location2d> points;
  if (region.kind == RegionKind::circle) {
    const Circle &c = region.circle;
    const std::int64_t dlat = latitude_span(c.radius), dlon = longitude_span(c.radius, c.centre.latitude);
    points = {offset(c.centre, dlat, 0), offset(c.centre, -dlat, 0), offset(c.centre, 0, dlon),
              offset(c.centre, 0, -dlon)};
  } else {
    for (const Rectangle &r : region.rectangles) {
      points.push_back(r.northwest);
      points.push_back(r.southeast);
      // The two stored corners give the other two by swapping their longitudes.
      points.push_back({r.northwest.latitude, r.southeast.longitude});
      points.push_back({r.southeast.latitude, r.northwest.longitude});
    }
  }
  return points;
}

bool rectangle_in_rectangles(const Rectangle &inner, const std::vector<Rectangle> &outer) {
  for (const Rectangle &o : outer) {
    // All four corners must fall in the same outer rectangle. An inner one that only two
    // neighbours cover together does not count as contained.
    if (in_rectangle(inner.northwest, o) && in_rectangle(inner.southeast, o) &&
        in_rectangle({inner.northwest.latitude, inner.southeast.longitude}, o) &&
        in_rectangle({inner.southeast.latitude, inner.northwest.longitude}, o)) {
      return true;
    }
  }
  return false;
}

}  // namespace

RegionFit location_in_region(const Location2d &location, const Region &region) {
  switch (region.kind) {
    case RegionKind::unrestricted:
      return RegionFit::inside;
    case RegionKind::circle:
      return in_circle(location, region.circle) ? RegionFit::inside : RegionFit::outside;
    case RegionKind::rectangles:
      return in_any_rectangle(location, region.rectangles) ? RegionFit::inside : RegionFit::outside;
    case RegionKind::not_checked:
      break;
  }
  // Reached only for a region that was not checked, so that callers can tell this from a location
  // found outside.
  return RegionFit::not_checked;
}

RegionFit region_in_region(const Region &inner, const Region &outer) {
  // This comes before the test for unchecked kinds, so even a polygon is inside an unrestricted
  // outer region.
  if (outer.kind == RegionKind::unrestricted || inner.kind == RegionKind::unrestricted) return RegionFit::inside;
  if (inner.kind == RegionKind::not_checked || outer.kind == RegionKind::not_checked) return RegionFit::not_checked;
  if (inner.kind == RegionKind::circle && outer.kind == RegionKind::circle) {
    // The farthest point of the inner circle is its centre's distance plus its radius. Centres 300
    // metres apart with radii 200 and 500 just fit; at 301 metres they do not.
    const bool inside = distance(inner.circle.centre, outer.circle.centre) + inner.circle.radius <= outer.circle.radius;
    return inside ? RegionFit::inside : RegionFit::outside;
  }
  if (inner.kind == RegionKind::rectangles && outer.kind == RegionKind::rectangles) {
    for (const Rectangle &r : inner.rectangles) {
      if (!rectangle_in_rectangles(r, outer.rectangles)) return RegionFit::outside;
    }
    return RegionFit::inside;
  }
  // A circle in rectangles, or rectangles in a circle: every extreme point inside.
  for (const Location2d &point : extreme_points(inner)) {
    // The outer region is a circle or rectangles by now, so the answer here is either inside or
    // outside, and one point outside settles it.
    if (location_in_region(point, outer) != RegionFit::inside) return RegionFit::outside;
  }
  return RegionFit::inside;
}

}  // namespace lumo::security
