// The map page: the GeoJSON collection of the tracks, embedded into an HTML page with the map
// library, its style sheet (its images as data URLs) and the page's own script, so that the
// page fetches nothing when it is opened but the background tiles.
#include <epan/packet.h>
#include <epan/stat_tap_ui.h>
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/host_compat.h"
#include "exports/exports.h"
#include "exports/tracks.h"

namespace its::exports::map_page {

// Both texts are defined in another source file, so they stand outside the unnamed namespace, and
// extern keeps these const arrays from getting internal linkage.
extern const char kPageScript[];  // map_page/page.js
extern const char kPageStyle[];   // map_page/page.css

namespace {

constexpr const char *kArgument = "lumo.map";
constexpr const char *kUsage = "-z lumo.map,FILE.html[,filter]";
// Where libjs-leaflet installs the library; ITS_LEAFLET_DIR names another copy.
constexpr const char *kLeafletFolder = "/usr/share/javascript/leaflet";
constexpr const char *kDefaultTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
constexpr const char *kDefaultTilesAttribution = "\u00a9 OpenStreetMap contributors";

// The host sets this pointer through the address handed over at registration. It is read afresh at
// each draw, so the page takes the value in force then.
const char *tiles_preference = kDefaultTiles;

// Filled once in init_page and only read at each draw, so a missing library file ends the program
// at the start and redraws need no library files.
struct Page {
  std::string path;
  std::string library;      // leaflet.js
  std::string style_sheet;  // leaflet.css with its images inlined
};

// Never returns, so callers go on without a check of their own after a failed step.
[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "tshark: %s: %s\n", kArgument, message.c_str());
  std::exit(1);
}

// A variable that is set but empty counts as unset; otherwise the library would be looked for
// under the root folder.
std::string leaflet_folder() {
  const char *folder = std::getenv("ITS_LEAFLET_DIR");
  return folder != nullptr && *folder != '\0' ? folder : kLeafletFolder;
}

// The string is built from the length read, not up to a NUL, because the images pass through here
// too and may hold zero bytes.
std::string read_library_file(const std::string &name) {
  const std::string path = leaflet_folder() + "/" + name;
  gchar *contents = nullptr;
  gsize length = 0;
  GError *error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    const std::string reason = error->message;
    g_error_free(error);
    fail("cannot read the map library (package libjs-leaflet): " + reason);
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// A source-map comment ("//# sourceMappingURL=..." in the script, "/*# ... */" in the style
// sheet) would send a browser's developer tools looking for a file.
std::string without_source_map(std::string text) {
  static constexpr const char kComment[] = "# sourceMappingURL=";
  const std::size_t at = text.rfind(kComment);
  if (at != std::string::npos && at >= 2) {
    const std::size_t end = text.find('\n', at);
    text.erase(at - 2, end == std::string::npos ? std::string::npos : end - (at - 2));
  }
  return text;
}

// url(images/NAME) becomes url(data:image/png;base64,...).
std::string with_inlined_images(const std::string &css) {
  static constexpr const char kImageUrl[] = "url(images/";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = css.find(kImageUrl, from)) != std::string::npos;) {
    // sizeof counts the closing NUL, hence the minus one. For "url(images/layers.png)" at 0 the
    // name starts at 11 and the bracket is at 21, so images/layers.png is read and copying resumes
    // at 22.
    const std::size_t name_start = at + sizeof kImageUrl - 1;
    const std::size_t end = css.find(')', name_start);
    // An address without a closing bracket ends the search; the text from there on is copied
    // unchanged.
    if (end == std::string::npos) {
      break;
    }
    const std::string image = read_library_file("images/" + css.substr(name_start, end - name_start));
    gchar *encoded = g_base64_encode(reinterpret_cast<const guchar *>(image.data()), image.size());
    out.append(css, from, at - from).append("url(data:image/png;base64,").append(encoded).append(")");
    g_free(encoded);
    from = end + 1;
  }
  return out.append(css, from, std::string::npos);
}

// The attribution belongs to the default tiles only: any other template, even one differing by a
// character, gets an empty one. A null preference is written as an empty template.
void write_settings(std::FILE *out) {
  const char *tiles = tiles_preference != nullptr ? tiles_preference : "";
  std::fprintf(out, "{\"tiles\":");
  write_json_string(out, tiles);
  std::fprintf(out, ",\"attribution\":");
  write_json_string(out, std::strcmp(tiles, kDefaultTiles) == 0 ? kDefaultTilesAttribution : "");
  std::fprintf(out, "}");
}

std::FILE *open_page(const Page &page, const char *mode) {
  std::FILE *file = std::fopen(page.path.c_str(), mode);
  if (file == nullptr) {
    fail("cannot write " + page.path + ": " + std::strerror(errno));
  }
  return file;
}

// Each time the host draws, the page is written whole.
void write_page(const Tracks &tracks, void *context) {
  const auto *page = static_cast<const Page *>(context);
  std::FILE *out = open_page(*page, "w");
  std::fprintf(out,
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>ITS stations and messages</title>\n<style>\n");
  // Style sheets and scripts go out through fputs because a percent sign in them would be taken
  // for a conversion in a format string.
  std::fputs(page->style_sheet.c_str(), out);
  std::fprintf(out, "</style>\n<style>\n");
  std::fputs(kPageStyle, out);
  std::fprintf(out, "</style>\n<script>\n");
  std::fputs(page->library.c_str(), out);
  std::fprintf(out, "\n</script>\n</head>\n<body%s>\n<div id=\"map\"></div>\n",
               has_features(tracks) ? "" : " data-its-empty=\"true\"");
  // Browsers run scripts as they meet them, so the library, the map element and both JSON blocks
  // have to come before the page script.
  std::fprintf(out, "<script type=\"application/json\" id=\"its-tracks\">\n");
  write_geojson(out, tracks);
  std::fprintf(out, "</script>\n<script type=\"application/json\" id=\"its-settings\">");
  write_settings(out);
  std::fprintf(out, "</script>\n<script>\n");
  std::fputs(kPageScript, out);
  std::fprintf(out, "</script>\n</body>\n</html>\n");
  // The error flag has to be fetched before fclose, which invalidates the stream. fclose can fail
  // as well, when it writes out the last buffered bytes, so both results count.
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) {
    fail("cannot write " + page->path + ": " + std::strerror(errno));
  }
}

// "-z lumo.map,FILE.html" or "-z lumo.map,FILE.html,<filter>".
void init_page(const char *argument, void * /*userdata*/) {
  const char *named = argument_filter(argument, kArgument);
  const char *path = named != nullptr ? named : "";
  // The first comma ends the file name, which therefore cannot contain one, while the filter may:
  // "lumo.map,out.html,its" gives the path "out.html" and the filter "its".
  const char *comma = std::strchr(path, ',');
  auto *page = new Page;  // lives as long as the program
  page->path = comma != nullptr ? std::string(path, comma) : std::string(path);
  if (page->path.empty()) {
    fail(std::string("name the page to write: ") + kUsage);
  }
  page->library = without_source_map(read_library_file("leaflet.js"));
  page->style_sheet = with_inlined_images(without_source_map(read_library_file("leaflet.css")));
  listen_for_tracks(kArgument, comma != nullptr ? comma + 1 : nullptr, write_page, page);
  // Told before the capture is read, not after.
  std::fclose(open_page(*page, "a"));
}

}  // namespace
}  // namespace its::exports::map_page

namespace its::exports {

void register_map_page_preferences(module_t *module) {
  prefs_register_string_preference(module, "map_tiles", "Map page tiles",
                                   "URL template ({z}, {x}, {y}) of the background tiles of the map page "
                                   "(-z lumo.map); empty: the graticule only",
                                   &map_page::tiles_preference);
}

void register_map_page() {
  // The order matches what init_page expects after the name: the file is required, the filter
  // optional.
  static tap_param parameters[] = {{PARAM_STRING, "file", "Page file", nullptr, FALSE},
                                   {PARAM_FILTER, "filter", "Filter", nullptr, TRUE}};
  static stat_tap_ui ui = {REGISTER_PACKET_STAT_GROUP_UNSORTED, "GeoNetworking station map (HTML)", map_page::kArgument,
                           its::host::stat_tap_init<map_page::init_page>, array_length(parameters), parameters};
  register_stat_tap_ui(&ui, nullptr);
}

}  // namespace its::exports
