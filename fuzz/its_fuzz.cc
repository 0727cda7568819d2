// Coverage-guided fuzz driver (libFuzzer): the host's dissection library with the suite's
// plug-ins, loaded from the build tree, dissects every input through one entry.
//
//   ITS_FUZZ_TARGET=<target> its_fuzz [libFuzzer options] [corpus folders...]
//
// Targets: eth (an Ethernet frame, as read from a capture), lumo (the GeoNetworking entry),
// kest-a / kest-b (the transport through "lumo.nh" 1 / 2), cam, sarv, map, spat (the
// message entries by name). All but eth reach their entry through the host's exported-PDU
// records, so the frame, column and tree handling is the host's own.
//
// With ITS_FUZZ_TAPS=1 every statistic and export of the suite listens as well, as with
// tshark -q and a -z for each: the tap records and the decoders' value hooks are filled only
// while someone listens. They draw (the map page into the private HOME, the rest to a
// stdout sent to /dev/null) whenever the session starts anew.
#include <dlfcn.h>
#include <glib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <epan/epan.h>
#include <epan/epan_dissect.h>
#include <epan/frame_data.h>
#include <epan/prefs.h>
#include <epan/proto.h>
#include <epan/stat_tap_ui.h>
#include <epan/tap.h>
#include <epan/timestamp.h>
#include <epan/tvbuff.h>
#include <wiretap/wtap.h>
#include <wsutil/exported_pdu_tlvs.h>
#include <wsutil/filesystem.h>
#include <wsutil/privileges.h>
#include <wsutil/report_message.h>
#include <wsutil/wslog.h>

#define ITS_HOST_APPLICATION
#include "common/host_compat.h"
#include "common/host_internals.h"

namespace {

struct Target {
  const char *name;
  const char *dissector;  // exported-PDU dissector name, or nullptr
  const char *table;      // exported-PDU dissector table, or nullptr
  std::uint32_t table_value;
};

constexpr Target kTargets[] = {
    {"eth", nullptr, nullptr, 0},     {"lumo", "lumo", nullptr, 0}, {"kest-a", nullptr, "lumo.nh", 1},
    {"kest-b", nullptr, "lumo.nh", 2}, {"cam", "cam", nullptr, 0},   {"sarv", "sarv", nullptr, 0},
    {"map", "map", nullptr, 0},       {"spat", "spat", nullptr, 0}, {"tolk", "tolk", nullptr, 0},
};

// The plug-ins in the order the host would find them; the transport and the messages
// bind into tables the GeoNetworking plug-in registers.
constexpr const char *kPlugins[] = {"lumo", "kest", "cam", "sarv", "map", "spat", "tolk"};

const Target *target = nullptr;
epan_t *session = nullptr;
epan_dissect_t *edt = nullptr;
guint32 frame_number = 0;
// Inputs dissected as one capture before the session starts anew, as the host does at the
// next file: what the dissectors keep for the file would otherwise grow without end.
constexpr guint32 kFramesPerSession = 10000;
guint8 header[256];
gsize header_length = 0;

// The statistics trees of the suite (tshark's "-z NAME,tree") and its other exports.
constexpr const char *kStatisticsTrees[] = {"lumo.packets", "lumo.stations", "lumo.security", "its.messages"};
constexpr const char *kExports[] = {"lumo.rows", "lumo.geojson"};
bool taps_on = false;

void print_failure(const char *format, va_list ap) {
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
}
void open_failure(const char *name, int err, its_host_bool) { std::fprintf(stderr, "open %s: %s\n", name, g_strerror(err)); }
void read_failure(const char *name, int err) { std::fprintf(stderr, "read %s: %s\n", name, g_strerror(err)); }
void write_failure(const char *name, int err) { std::fprintf(stderr, "write %s: %s\n", name, g_strerror(err)); }
void cfile_failure(const char *name, int err, char *) { std::fprintf(stderr, "file %s: error %d\n", name, err); }
void cfile_dump_failure(const char *name, int err, char *, int) { cfile_failure(name, err, nullptr); }
void cfile_write_failure(const char *, const char *name, int err, char *, its::host::reported_frame_number, int) {
  cfile_failure(name, err, nullptr);
}

const its::host::FailureReports kFailureReports = {
    print_failure, open_failure, read_failure, write_failure, cfile_failure, cfile_dump_failure, cfile_write_failure,
};

// Every input is frame 1 s into the capture; the host asks for it when it times a frame.
const nstime_t kFrameTime = {1, 0};
const nstime_t *frame_ts(struct packet_provider_data *, guint32) { return &kFrameTime; }
packet_provider_funcs provider_funcs() {
  packet_provider_funcs funcs{};
  funcs.get_frame_ts = frame_ts;
  return funcs;
}
const packet_provider_funcs kProviderFuncs = provider_funcs();

[[noreturn]] void fail(const char *what, const char *detail) {
  std::fprintf(stderr, "its_fuzz: %s%s\n", what, detail);
  std::exit(2);
}

const Target *find_target(const char *name) {
  for (const auto &t : kTargets) {
    if (std::strcmp(t.name, name) == 0) return &t;
  }
  return nullptr;
}

// Loads one plug-in from the build tree and lets it register, as the host's loader does.
void load_plugin(const char *dir, const char *name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s.so", dir, name);
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) fail("cannot load plug-in: ", dlerror());
  auto *register_plugin = reinterpret_cast<void (*)()>(dlsym(module, "plugin_register"));
  if (register_plugin == nullptr) fail("no plugin_register in ", path);
  register_plugin();
}

void put_tag(gsize &at, guint16 tag, const void *value, guint16 length) {
  const guint16 be_tag = g_htons(tag), be_length = g_htons(length);
  std::memcpy(header + at, &be_tag, 2);
  std::memcpy(header + at + 2, &be_length, 2);
  if (length > 0) std::memcpy(header + at + 4, value, length);
  at += 4u + length;
}

// The exported-PDU tags that lead the host to the target's entry; they precede each input.
void build_header() {
  gsize at = 0;
  if (target->dissector != nullptr) {
    put_tag(at, EXP_PDU_TAG_DISSECTOR_NAME, target->dissector, static_cast<guint16>(std::strlen(target->dissector)));
  } else if (target->table != nullptr) {
    const guint32 be_value = g_htonl(target->table_value);
    put_tag(at, EXP_PDU_TAG_DISSECTOR_TABLE_NAME, target->table, static_cast<guint16>(std::strlen(target->table)));
    put_tag(at, EXP_PDU_TAG_DISSECTOR_TABLE_NAME_NUM_VAL, &be_value, 4);
  }
  if (at > 0) put_tag(at, EXP_PDU_TAG_END_OF_OPT, nullptr, 0);
  header_length = at;
}

// A statistics tree listens as tshark's "-z NAME,tree" sets it up; it draws into a text.
void draw_statistics_tree(void *tapdata) {
  GString *text = stats_tree_format_as_str(static_cast<stats_tree *>(tapdata), ST_FORMAT_PLAIN, 0, FALSE);
  std::fputs(text->str, stdout);
  g_string_free(text, TRUE);
}

void draw_every_statistic() {
  draw_tap_listeners(TRUE);
  std::fflush(stdout);
}

void listen_with_statistics_tree(const char *name) {
  stats_tree_cfg *cfg = stats_tree_get_cfg_by_abbr(name);
  if (cfg == nullptr) fail("no statistics tree ", name);
  stats_tree *st = stats_tree_new(cfg, nullptr, nullptr);
  GString *error = register_tap_listener(cfg->tapname, st, nullptr, cfg->flags, stats_tree_reset, stats_tree_packet,
                                         draw_statistics_tree, nullptr);
  if (error != nullptr) fail("cannot listen with ", name);
  if (cfg->init != nullptr) cfg->init(st);
}

void listen_with_export(const char *argument) {
  if (!process_stat_cmd_arg(argument)) fail("no export ", argument);
}

void listen_with_every_statistic(const char *scratch) {
  // The plug-ins' statistics register here, as tshark has them register (none of the host's).
  static tap_reg_t no_builtin_taps[] = {{nullptr, nullptr}};
  register_all_tap_listeners(no_builtin_taps);
  for (const char *name : kStatisticsTrees) listen_with_statistics_tree(name);
  for (const char *argument : kExports) listen_with_export(argument);
  char map_page[4096];
  std::snprintf(map_page, sizeof map_page, "lumo.map,%s/map.html", scratch);
  listen_with_export(map_page);
  start_requested_stats();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) fail("cannot send stdout to /dev/null", "");
  // The last session draws too, as tshark draws at the end of the capture.
  std::atexit(draw_every_statistic);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  const char *name = std::getenv("ITS_FUZZ_TARGET");
  if (name == nullptr || (target = find_target(name)) == nullptr) {
    std::fprintf(stderr, "its_fuzz: set ITS_FUZZ_TARGET to one of:");
    for (const auto &t : kTargets) std::fprintf(stderr, " %s", t.name);
    std::fputc('\n', stderr);
    std::exit(2);
  }
  // A private configuration: no personal preferences, plug-ins or profiles of whoever runs it.
  char home[] = "/tmp/its-fuzz.XXXXXX";
  if (mkdtemp(home) == nullptr) fail("cannot create a temporary HOME", "");
  g_setenv("HOME", home, TRUE);
  g_setenv("XDG_CONFIG_HOME", home, TRUE);
  // Every allocation through malloc, so that the address sanitizer sees each one.
  g_setenv("WIRESHARK_DEBUG_WMEM_OVERRIDE", "simple", TRUE);
  g_setenv("G_SLICE", "always-malloc", TRUE);
  g_setenv("WIRESHARK_ABORT_ON_DISSECTOR_BUG", "1", TRUE);
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));

  init_process_policies();
  relinquish_special_privs_perm();
  if (char *err = its::host::init_application("its_fuzz", (*argv)[0], kFailureReports)) {
    fail("cannot find the host's folders: ", err);
  }
  timestamp_set_type(TS_RELATIVE);
  timestamp_set_precision(TS_PREC_AUTO);
  timestamp_set_seconds_type(TS_SECONDS_DEFAULT);
  wtap_init(FALSE);

  const char *plugin_dir = std::getenv("ITS_FUZZ_PLUGIN_DIR");
  if (plugin_dir == nullptr) plugin_dir = ITS_PLUGIN_BUILD_DIR;
  for (const char *plugin : kPlugins) load_plugin(plugin_dir, plugin);

  if (!epan_init(nullptr, nullptr, FALSE)) fail("cannot initialise the dissection library", "");
  epan_load_settings();
  // Frames of GeoNetworking versions other than 0 go to the host's own dissector, whose faults
  // are not ours to find: with it disabled they stay with the plug-ins (as data).
  const int host_geonetworking = proto_get_id_by_filter_name("gnw");
  if (host_geonetworking != -1) proto_set_decoding(host_geonetworking, FALSE);
  prefs_apply_all();

  const char *taps = std::getenv("ITS_FUZZ_TAPS");
  taps_on = taps != nullptr && std::strcmp(taps, "0") != 0 && *taps != '\0';
  if (taps_on) listen_with_every_statistic(home);

  build_header();
  (void)argc;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (session == nullptr || frame_number == kFramesPerSession) {
    if (session != nullptr) {
      if (taps_on) draw_every_statistic();
      epan_dissect_free(edt);
      epan_free(session);
      if (taps_on) reset_tap_listeners();
    }
    session = epan_new(nullptr, &kProviderFuncs);
    edt = epan_dissect_new(session, TRUE, TRUE);
    frame_number = 0;
  }
  const gsize length = header_length + size;
  if (length > G_MAXUINT32 / 2) return 0;
  // The tvb owns a copy, so that a read past the input is one past an allocation of exactly its size.
  auto *bytes = static_cast<guint8 *>(g_malloc(length > 0 ? length : 1));
  std::memcpy(bytes, header, header_length);
  if (size > 0) std::memcpy(bytes + header_length, data, size);

  wtap_rec rec;
  its::host::init_packet_record(&rec, length,
                                header_length > 0 ? WTAP_ENCAP_WIRESHARK_UPPER_PDU : WTAP_ENCAP_ETHERNET);
  rec.presence_flags = WTAP_HAS_TS | WTAP_HAS_CAP_LEN;
  rec.ts.secs = 1;
  rec.rec_header.packet_header.caplen = static_cast<guint32>(length);
  rec.rec_header.packet_header.len = static_cast<guint32>(length);

  frame_data fd;
  frame_data_init(&fd, ++frame_number, &rec, 0, 0);
  nstime_t elapsed;
  nstime_set_zero(&elapsed);
  const frame_data *ref = nullptr;
  frame_data_set_before_dissect(&fd, &elapsed, &ref, nullptr);

  its::host::dissect_record(edt, &rec, bytes, static_cast<guint>(length), &fd);
  guint32 cum_bytes = 0;
  frame_data_set_after_dissect(&fd, &cum_bytes);
  epan_dissect_reset(edt);
  frame_data_destroy(&fd);
  wtap_rec_cleanup(&rec);
  return 0;
}
