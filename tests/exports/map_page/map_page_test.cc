// The map page: the GeoJSON it embeds, its settings and its errors as tshark writes them, and
// the page as Chromium draws it: tracks, markers, pop-ups, legend, graticule, no script error
// and no request but the tiles', for the sample capture, an empty one, positions off the globe
// and intersection names that hold markup.
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gn_builder.h"
#include "harness.h"
#include "intersection_messages.h"
#include "message_test_support.h"
#include "per_messages.h"
#include "sample_frames.h"

namespace its::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder tshark (running as another user) may write the page into.
class PageFolder {
 public:
  // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer to
  // a literal.
  PageFolder() {
    char name[] = "/tmp/its-map-page-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    // mkdtemp gives the folder to its owner alone (mode 0700); without this, a tshark under
    // another user could not create the page.
    chmod(name, 0777);
  }
  // Takes the page and the screenshot with it, so read them while the folder object lives. Pass
  // the object by reference: a copy would delete the folder when it goes out of scope.
  ~PageFolder() { fs::remove_all(path_); }
  // Only joins the path and creates nothing, so a name such as "none/a.html" can point into a
  // folder that does not exist.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty string and no error; callers notice it when their
// check of the contents fails.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// tshark -q -z lumo.map,<page>[,filter] over the frames; the run must succeed silently.
std::string write_page(const PageFolder& folder, const std::vector<Bytes>& frames, const std::string& filter = "",
                       std::vector<std::string> extra = {}) {
  // The name is fixed, so a second call with the same folder overwrites the first page. Read the
  // first one before writing again.
  const std::string page = folder.file("page.html");
  // The argument is split by commas: with the filter "cam" it reads
  // lumo.map,<folder>/page.html,cam. An empty filter leaves out its comma too.
  std::vector<std::string> args = {"-q", "-r", "{pcap}", "-z", "lumo.map," + page + (filter.empty() ? "" : "," + filter)};
  args.insert(args.end(), extra.begin(), extra.end());
  const Output out = tshark_raw(RunOptions{}, args, frames);
  // The page goes to its file, so any text on either stream counts as a failure, even when the
  // exit status is 0.
  if (out.status != 0 || !out.err.empty() || !out.out.empty()) {
    throw std::runtime_error("tshark failed (" + std::to_string(out.status) + "): " + out.command + "\n" + out.err +
                             out.out);
  }
  return page;
}

// The same tracks straight from tshark's standard output, to compare with those in the page.
// Output is the result here, so only the status and the error stream are checked.
std::string geojson(const std::vector<Bytes>& frames, const std::string& filter = "") {
  const Output out =
      tshark_raw(RunOptions{}, {"-q", "-r", "{pcap}", "-z", "lumo.geojson" + (filter.empty() ? "" : "," + filter)}, frames);
  if (out.status != 0 || !out.err.empty()) throw std::runtime_error("tshark failed: " + out.err);
  return out.out;
}

// The text of the page's script element with this id.
std::string embedded(const std::string& html, const std::string& id) {
  // Matched as plain text: the attributes must stand in the page in this order and with these
  // quotes.
  const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
  const std::size_t start = html.find(open);
  // This text is not valid JSON, so callers that parse the result fail with a message that names
  // the missing element.
  if (start == std::string::npos) return "(no " + id + ")";
  const std::size_t from = start + open.size();
  // Ends at the first closing tag, as a browser's parser does. A value that holds an unescaped
  // closing tag would therefore be cut there and fail to parse, which the tests with such tags in
  // their input rely on.
  return html.substr(from, html.find("</script>", from) - from);
}

// What Chromium shows of the page (see inspect_page.js).
json inspect(const std::string& page, const std::string& screenshot = "") {
  // Without a screenshot the script still gets its second argument, an empty one. Standard error
  // is merged into the output so that a failure can show it; on success the whole output must be
  // JSON, so the script may print nothing else.
  const std::string command = "node '" INSPECT_PAGE "' '" + page + "' '" + screenshot + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  // Covers a script that ended with an error, one ended by a signal, and a pclose that itself
  // failed (-1).
  if (status != 0) {
    throw std::runtime_error(command + " failed:\n" + output +
                             "\n(scripts/install-deps installs chromium and, with npm ci, tests/map_page/node_modules)");
  }
  return json::parse(output);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- frames

const gn::Address kCar{false, 5, 0, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}};
// Its station type and link-layer address differ from the car's, so its positions belong to a
// station of their own.
const gn::Address kRoadSide{false, 15, 0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x07}};


// A road-side unit's MAP of one intersection at 48.8566 N 2.3522 E with this name.
Bytes named_map(const std::string& name) {
  per::MapData m;
  per::IntersectionGeometry intersection;
  intersection.name = name;
  m.intersections = {intersection};
  return messages::over_geonetworking(messages::kMapPort, per::encode(m));
}

// The same MAP cut just after its intersection's reference point: damaged, and placed.
Bytes map_cut_after_its_reference_point(const std::string& name) {
  per::MapData m;
  per::IntersectionGeometry intersection;
  intersection.name = name;
  m.intersections = {intersection};
  const Bytes whole = per::encode(m);
  // The cut's place is looked up in the whole message, then the message is shortened before it is
  // wrapped. The outer layers are thus built around the short payload, and the damage lies in the
  // MAP alone. One byte past the position found is kept.
  const std::size_t end = messages::item_end(messages::kMapPort, whole, "map.refPoint_element");
  return messages::over_geonetworking(messages::kMapPort, whole.prefix(end + 1));
}

std::vector<Bytes> sample_capture() {
  std::vector<Bytes> frames;
  for (const auto& frame : sample::frames()) frames.push_back(frame.bytes);
  return frames;
}

// ---------------------------------------------------------------- what tshark writes

TEST(MapPage, EmbedsTheGeoJsonOfTheSameFramesAndFilter) {
  // Positions count in steps of 1e-7 degree: 488566000 is 48.8566 N. The latitude 900000001 is
  // thus one step past the pole. Among the beacons, 950000000 (95 degrees north) and -1850000000
  // (185 degrees west) are off the globe, which leaves the car its first and fourth positions.
  per::Cam unavailable;
  unavailable.position.latitude = 900000001;  // no point
  const std::vector<Bytes> moving = {
      gn::beacon(gn::at(kCar, 488566000, 23522000)), gn::beacon(gn::at(kCar, 950000000, 23522000)),
      gn::beacon(gn::at(kCar, 488570000, -1850000000)), gn::beacon(gn::at(kCar, 488570000, 23530000)),
      messages::over_geonetworking(messages::kCamPort, per::encode(unavailable)),
      messages::over_geonetworking(messages::kCamPort, per::encode(per::Cam{}))};
  const struct {
    const char* what;
    std::vector<Bytes> frames;
    std::string filter;
  } cases[] = {
      {"the sample capture", sample_capture(), ""},
      {"its CAM frames", sample_capture(), "cam"},
      {"its passenger cars", sample_capture(), "lumo.sopv.addr.st == 5"},
      {"positions off the globe and unavailable", moving, ""},
      {"a damaged MAP", {map_cut_after_its_reference_point("Rivoli / Louvre")}, ""},
      {"no frame", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageFolder folder;
    const std::string html = read_file(write_page(folder, c.frames, c.filter));
    // Compared as parsed JSON, so spacing and the order of keys do not count. Both sides come from
    // tshark: this shows that page and export agree, not that either is right.
    EXPECT_EQ(json::parse(embedded(html, "its-tracks")), json::parse(geojson(c.frames, c.filter)));
    // This run overwrites page.html in the same folder, which works because html was read before.
    // Here the comparison is of the whole text, byte for byte.
    EXPECT_EQ(read_file(write_page(folder, c.frames, c.filter, {"-2"})), html) << "two passes write the same page";
  }
}

TEST(MapPage, DamagedMapKeepsItsReferencePoint) {
  PageFolder folder;
  const json tracks =
      json::parse(embedded(read_file(write_page(folder, {map_cut_after_its_reference_point("Rivoli / Louvre")})), "its-tracks"));
  // Counted because the checks in the loop run for MAP features only: if the damaged message gave
  // none, the loop alone would pass.
  int maps = 0;
  for (const json& feature : tracks["features"]) {
    if (feature["properties"].value("message", "") != "MAP") continue;
    ++maps;
    EXPECT_EQ(feature["properties"].value("intersection_name", "(none)"), "Rivoli / Louvre");
    // GeoJSON puts the longitude first, so index 1 is the latitude. The tolerance of 1e-9 is finer
    // than one step of the message's 1e-7 degree, so a position one step off fails.
    EXPECT_NEAR(feature["geometry"]["coordinates"][1].get<double>(), 48.8566, 1e-9);
  }
  EXPECT_EQ(maps, 1) << tracks.dump();
}

TEST(MapPage, InlinesTheMapLibraryAndFetchesNothingButTiles) {
  PageFolder folder;
  const std::string html = read_file(write_page(folder, sample_capture()));
  EXPECT_TRUE(contains(html, "Leaflet")) << "the library's text is in the page";
  EXPECT_FALSE(contains(html, "<script src")) << "no script fetched";
  EXPECT_FALSE(contains(html, "<link")) << "no style sheet fetched";
  EXPECT_FALSE(contains(html, "url(images/")) << "the library's images are inlined";
  // A source map comment would have the browser's developer tools ask for one more file.
  EXPECT_FALSE(contains(html, "sourceMappingURL"));
}

TEST(MapPage, TilesAreASetting) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    // A braced list of pairs that each start with a string becomes a JSON object, so each entry
    // here is an object with the keys "tiles" and "attribution". The last case has an ampersand,
    // quotes and a closing script tag in its address, and must come back from the page unchanged.
    // The OpenStreetMap credit is expected with the default server only.
    json settings;
  } cases[] = {
      {"default", {},
       {{"tiles", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"}, {"attribution", "\u00a9 OpenStreetMap contributors"}}},
      {"none", {"-o", "lumo.map_tiles:"}, {{"tiles", ""}, {"attribution", ""}}},
      {"another server", {"-o", "lumo.map_tiles:https://tiles.example/{z}/{x}/{y}.png?a=1&b=\"2\"</script>"},
       {{"tiles", "https://tiles.example/{z}/{x}/{y}.png?a=1&b=\"2\"</script>"}, {"attribution", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageFolder folder;
    const std::string html = read_file(write_page(folder, {gn::beacon(gn::at(kCar, 488566000, 23522000))}, "", c.options));
    // Equality of the whole object: a setting added to the page fails here until the cases list
    // it.
    EXPECT_EQ(json::parse(embedded(html, "its-settings")), c.settings);
  }
}

TEST(MapPage, RefusesWhatItCannotWrite) {
  // One folder serves all cases, and none may leave a.html in it, since the check at the end of
  // each would then fail for the later ones too.
  PageFolder folder;
  const struct {
    const char* what;
    std::string argument;
    const char* leaflet_dir;  // nullptr: the installed library
    // Only a part of the error stream has to match, so a text may stop where the system's or the
    // filter compiler's own words begin.
    std::string error;
  } cases[] = {
      {"no page named", "lumo.map", nullptr, "tshark: lumo.map: name the page to write: -z lumo.map,FILE.html[,filter]"},
      {"no page named, a comma", "lumo.map,", nullptr, "tshark: lumo.map: name the page to write"},
      {"the library missing", "lumo.map," + folder.file("a.html"), "/nonexistent/leaflet",
       "tshark: lumo.map: cannot read the map library (package libjs-leaflet): "},
      {"a folder that is not there", "lumo.map," + folder.file("none/a.html"), nullptr,
       "tshark: lumo.map: cannot write " + folder.file("none/a.html") + ": No such file or directory"},
      {"a filter that does not compile", "lumo.map," + folder.file("a.html") + ",lumo.nosuchfield == 1", nullptr,
       "tshark: Couldn't register lumo.map tap: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in this process, for the tshark it starts to inherit, and removed right after the run;
    // otherwise the later cases would fail on the missing library instead of on their own error.
    if (c.leaflet_dir != nullptr) setenv("ITS_LEAFLET_DIR", c.leaflet_dir, 1);
    // The beacon has a valid position, so a refusal cannot come from a lack of anything to draw.
    const Output out = tshark_raw(RunOptions{}, {"-q", "-r", "{pcap}", "-z", c.argument}, {gn::beacon(gn::at(kCar, 1, 1))});
    unsetenv("ITS_LEAFLET_DIR");
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(contains(out.err, c.error)) << out.err;
    EXPECT_FALSE(fs::exists(folder.file("a.html"))) << "no page, not even a broken one";
  }
}

TEST(MapPage, ListedByTshark) {
  const Output out = tshark_raw(RunOptions{}, {"-z", "help"});
  // The list is expected on the error stream. The indent and the line end in the pattern make it
  // match the whole name, not the start of a longer one.
  EXPECT_TRUE(contains(out.err, "     lumo.map\n")) << out.err;
}

// The README's command, run over the sample capture into a folder of ours, and its screenshot.
TEST(MapPage, ReadmeCommandWritesThePageAndItsScreenshotIsThere) {
  const std::string readme = read_file(README_FILE);
  const std::string command = "    tshark -q -r samples/its-sample.pcap -z lumo.map,";
  const std::size_t at = readme.find(command);
  ASSERT_NE(at, std::string::npos) << "the README shows no " << command;
  // Takes the rest of the line after the comma as the page's name, so the README's command must
  // end with it: a filter or option behind it would become part of the name. If the line is the
  // last one and has no line end, the count is larger than what is left and substr stops at the
  // end of the text.
  const std::string page_name = readme.substr(at + command.size(), readme.find('\n', at) - at - command.size());
  PageFolder folder;
  const Output out = tshark_raw(RunOptions{}, {"-q", "-r", "{pcap}", "-z", "lumo.map," + folder.file(page_name)},
                                sample_capture());
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(contains(read_file(folder.file(page_name)), "</html>"));
  const std::string image = "](doc/map-sample.png)";
  EXPECT_TRUE(contains(readme, image));
  // These eight bytes are the signature each PNG file starts with. It holds no zero byte, so
  // comparing with a plain string literal covers all of it. A missing file reads as empty and
  // fails here as well.
  EXPECT_EQ(read_file(std::string(PROJECT_DIR) + "/doc/map-sample.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// ---------------------------------------------------------------- what the browser shows

void expect_clean(const json& seen) {
  EXPECT_EQ(seen["errors"], json::array()) << "script errors";
  EXPECT_EQ(seen["requests"], json::array()) << "fetched besides the tiles";
  EXPECT_FALSE(seen["injected"].get<bool>());
  EXPECT_TRUE(seen["scale"].get<bool>());
  EXPECT_GT(seen["graticule"].get<int>(), 0) << "offline, the graticule is drawn";
}

TEST(MapPageInBrowser, SampleCaptureDrawsItsStationAndMessages) {
  PageFolder folder;
  const json seen = inspect(write_page(folder, sample_capture()), folder.file("shot.png"));
  SCOPED_TRACE(seen.dump(1));
  expect_clean(seen);
  // The station never moved: one track, drawn as a point.
  EXPECT_EQ(seen["tracks"], 1);
  // Counts the tracks drawn as a point. A station with two different positions gives a line
  // instead and is not counted, as the test with the moving car shows.
  EXPECT_EQ(seen["track_points"], 1);
  // The whole object is compared, so a kind that is missing or new fails too. The 4 + 2 + 1
  // messages are fewer than the station's 15 packets, since its pop-up counts packets that carry
  // none of these as well.
  EXPECT_EQ(seen["messages"], json({{"CAM", 4}, {"SARV", 2}, {"MAP", 1}, {"other", 0}}));
  const std::string legend = seen["legend"];
  for (const char* entry : {"0x14000a0b0c0d0e0f (Passenger Car)", "CAM (4)", "SARV (2)", "MAP (1)",
                            "Map tiles could not be loaded: graticule only."}) {
    EXPECT_TRUE(contains(legend, entry)) << entry;
  }
  EXPECT_FALSE(seen["nothing"].get<bool>());
  // Among the pop-ups, the MAP's and the station's.
  const std::vector<std::string> popups = seen["popups"];
  // Matches an entire pop-up, not a part of one: each row is a label, a tab and its value, and
  // rows are parted by line ends. A row added to the pop-up, or a change in their order, needs a
  // change here.
  EXPECT_NE(std::find(popups.begin(), popups.end(),
                      "MAP\nStation ID\t7001\nTime\t2023-11-14T22:13:32.000Z\nPosition\t48.8566000, 2.3522000\n"
                      "Intersection\tRivoli / Louvre\nFrame\t13\nAddress\t0x14000a0b0c0d0e0f"),
            popups.end());
  EXPECT_NE(std::find(popups.begin(), popups.end(),
                      "0x14000a0b0c0d0e0f (Passenger Car)\nStation type\tPassenger Car (5)\nPackets\t15\n"
                      "First seen\t2023-11-14T22:13:20.000Z\nLast seen\t2023-11-14T22:13:35.000Z"),
            popups.end());
  // Painted on the screen, not only in the DOM: each kind's colour and the station's.
  for (const auto& [colour, pixels] : seen["painted"].items()) {
    // The threshold asks for a visible mark and not a stray pixel or two, while leaving room for
    // differences in how edges are drawn.
    EXPECT_GT(pixels.get<int>(), 20) << colour;
  }
  // Three kinds of message and the station make four colours. It also keeps the loop above from
  // passing on an empty list.
  EXPECT_EQ(seen["painted"].size(), 4u);
  EXPECT_TRUE(fs::exists(folder.file("shot.png")));
}

TEST(MapPageInBrowser, EmptyCaptureSaysThereIsNothingToDraw) {
  PageFolder folder;
  // The capture is not without frames: it has one UDP packet that gives neither a station nor a
  // message, so the page must be written and opened all the same.
  const json seen = inspect(write_page(folder, {ipv4_udp(1000, 2000, Bytes{1, 2, 3})}));
  SCOPED_TRACE(seen.dump(1));
  expect_clean(seen);
  EXPECT_TRUE(seen["nothing"].get<bool>());
  EXPECT_TRUE(contains(seen["legend"], "Nothing to draw"));
  EXPECT_EQ(seen["tracks"], 0);
  EXPECT_EQ(seen["messages"], json({{"CAM", 0}, {"SARV", 0}, {"MAP", 0}, {"other", 0}}));
}

TEST(MapPageInBrowser, PositionsOffTheGlobeOrUnavailableAreLeftOut) {
  PageFolder folder;
  per::Cam unavailable;
  // One step of 1e-7 degree past 180 degrees east, so the message is well formed but has no place
  // on the map.
  unavailable.position.longitude = 1800000001;
  // The car's second beacon is at 95 degrees south and is dropped, while the first and third
  // remain and form its line. The road-side unit's one beacon is at 91 degrees north, so nothing
  // of it is left to draw.
  const json seen = inspect(write_page(folder, {gn::beacon(gn::at(kCar, 488566000, 23522000)),
                                                gn::beacon(gn::at(kCar, -950000000, 23522000)),
                                                gn::beacon(gn::at(kCar, 488570000, 23530000)),
                                                gn::beacon(gn::at(kRoadSide, 910000000, 23530000)),
                                                messages::over_geonetworking(messages::kCamPort, per::encode(unavailable))}));
  SCOPED_TRACE(seen.dump(1));
  expect_clean(seen);
  EXPECT_EQ(seen["tracks"], 1) << "the road-side unit had no position on the globe";
  EXPECT_EQ(seen["track_points"], 0) << "the car moved: a line";
  EXPECT_EQ(seen["messages"]["CAM"], 0);
}

TEST(MapPageInBrowser, IntersectionNamesShowAsText) {
  // Each name attacks a different step. The first closes the script element that holds the JSON
  // and opens its own; its "&amp;" would turn into "&" if shown as HTML. The second needs no
  // script element, as a broken image runs its handler, and its last backslash would swallow the
  // closing quote of a JSON string written without escapes.
  const std::string names[] = {
      "</script><script>window.itsInjected=1</script>&amp;\"'",
      "<img src=x onerror=\"window.itsInjected=2\">&<b>bold</b>\\",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A MAP's descriptive name holds at most 63 characters; a longer one could not be encoded and
    // shown whole, so the check below would fail for the wrong reason.
    ASSERT_LE(name.size(), 63u);
    PageFolder folder;
    const json seen = inspect(write_page(folder, {named_map(name)}));
    SCOPED_TRACE(seen.dump(1));
    expect_clean(seen);
    EXPECT_EQ(seen["messages"]["MAP"], 1);
    const std::vector<std::string> popups = seen["popups"];  // the station's, then the MAP's
    // Has to stop the test on failure, because the next line reads the second entry.
    ASSERT_EQ(popups.size(), 2u);
    // The tab before the name and the line end after it fix the whole value, so a name shown cut,
    // decoded or with characters added does not match.
    EXPECT_TRUE(contains(popups[1], "\nIntersection\t" + name + "\nFrame\t1\n")) << popups[1];
  }
}

}  // namespace
}  // namespace its::test
