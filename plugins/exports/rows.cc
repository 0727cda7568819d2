// Message rows ("-z lumo.rows[,filter]"): one tab-separated row per message on standard
// output while the capture is read, taken from the tap records alone, so that no shown tree
// is built. The first line names the profile, the second the columns; a cell is empty where
// the frame or the message has no such value. Campaign tools load the rows as they come.
#include <epan/packet.h>
#include <epan/stat_tap_ui.h>
#include <epan/tap.h>
#include <wiretap/wtap.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/host_compat.h"
#include "exports/exports.h"

namespace its::exports {
namespace {

constexpr const char *kArgument = "lumo.rows";
// Bump with any change of the columns, their order or their meaning.
constexpr const char *kProfile = "its-rows/2";

// The frame whose GeoNetworking record was taken last: its values go into the rows of the
// messages that frame carries.
struct Rows {
  guint32 frame = 0;
  bool has_packet = false;
  its_packet_record packet{};
  // The message listener's data, distinct from the rows themselves: the host tells listeners
  // apart by their data.
  struct MessageListener {
    Rows *rows;
  } message_listener{this};
};

// One row being written: a fixed buffer, cells appended with a tab between them.
struct Row {
  char text[512];
  std::size_t length = 0;
  bool first = true;
};

void separate(Row &row) {
  if (!row.first && row.length < sizeof row.text - 1) {
    row.text[row.length++] = '\t';
  }
  row.first = false;
}

void add_cell(Row &row, const char *format, ...) G_GNUC_PRINTF(2, 3);
void add_cell(Row &row, const char *format, ...) {
  separate(row);
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(row.text + row.length, sizeof row.text - row.length, format, args);
  va_end(args);
  if (written > 0) {
    row.length = std::min(row.length + static_cast<std::size_t>(written), sizeof row.text - 1);
  }
}

void add_empty(Row &row) { separate(row); }

void add_uint(Row &row, bool present, guint64 value) {
  if (present) {
    add_cell(row, "%" PRIu64, value);
  } else {
    add_empty(row);
  }
}

void add_int(Row &row, bool present, gint64 value) {
  if (present) {
    add_cell(row, "%" PRId64, value);
  } else {
    add_empty(row);
  }
}

void add_flag(Row &row, bool present, bool value) { add_uint(row, present, value ? 1 : 0); }

// The columns in order: each a name and what writes its cell.
struct RowSource {
  const packet_info *pinfo;
  const its_packet_record *packet;  // nullptr: the message came without GeoNetworking
  const its_message_record *message;
};

struct Column {
  const char *name;
  void (*write)(Row &, const RowSource &);
};

// The signature cell: the verification result, "unsigned" for a packet without a signature;
// empty without GeoNetworking, when the secure trailer was not reached, or when the signature
// was not verified ("Verify signatures" off).
constexpr const char *kSignatureCells[] = {"valid", "invalid", "unknown", "not verifiable"};

const char *signature_cell(const its_packet_record *packet) {
  if (packet == nullptr) return nullptr;
  if (!packet->secured || (packet->has_trailer && !packet->is_signed)) return "unsigned";
  if (!packet->verified || packet->verification >= G_N_ELEMENTS(kSignatureCells)) return nullptr;
  return kSignatureCells[packet->verification];
}

bool has_source(const RowSource &s) { return s.packet != nullptr && s.packet->has_source; }
bool has_common_header(const RowSource &s) { return s.packet != nullptr && s.packet->has_common_header; }
const its_message_values &values(const RowSource &s) { return s.message->values; }

const Column kColumns[] = {
    {"time",
     [](Row &r, const RowSource &s) {
       add_cell(r, "%" PRId64 ".%09d", static_cast<gint64>(s.pinfo->abs_ts.secs), s.pinfo->abs_ts.nsecs);
     }},
    {"interface_id",
     [](Row &r, const RowSource &s) {
       const wtap_rec *rec = s.pinfo->rec;
       const bool known = rec != nullptr && rec->rec_type == REC_TYPE_PACKET &&
                          (rec->presence_flags & WTAP_HAS_INTERFACE_ID) != 0;
       add_uint(r, known, known ? rec->rec_header.packet_header.interface_id : 0);
     }},
    {"frame", [](Row &r, const RowSource &s) { add_uint(r, true, s.pinfo->num); }},
    {"gn_address",
     [](Row &r, const RowSource &s) {
       if (has_source(s)) {
         add_cell(r, "0x%016" PRIx64, s.packet->source_address);
       } else {
         add_empty(r);
       }
     }},
    {"gn_station_type", [](Row &r, const RowSource &s) { add_uint(r, has_source(s), has_source(s) ? s.packet->station_type : 0); }},
    {"gn_latitude", [](Row &r, const RowSource &s) { add_int(r, has_source(s), has_source(s) ? s.packet->latitude : 0); }},
    {"gn_longitude", [](Row &r, const RowSource &s) { add_int(r, has_source(s), has_source(s) ? s.packet->longitude : 0); }},
    {"header_type",
     [](Row &r, const RowSource &s) { add_uint(r, has_common_header(s), has_common_header(s) ? s.packet->header_type : 0); }},
    {"header_subtype",
     [](Row &r, const RowSource &s) {
       add_uint(r, has_common_header(s), has_common_header(s) ? s.packet->header_subtype : 0);
     }},
    {"port",
     [](Row &r, const RowSource &s) {
       const bool known = s.packet != nullptr && s.packet->has_port;
       add_uint(r, known, known ? s.packet->port : 0);
     }},
    {"secured",
     [](Row &r, const RowSource &s) { add_flag(r, s.packet != nullptr, s.packet != nullptr && s.packet->secured); }},
    {"message", [](Row &r, const RowSource &s) { add_cell(r, "%s", s.message->kind); }},
    {"protocol_version",
     [](Row &r, const RowSource &s) { add_uint(r, values(s).has_header, values(s).protocol_version); }},
    {"message_id", [](Row &r, const RowSource &s) { add_uint(r, values(s).has_header, values(s).message_id); }},
    {"station_id", [](Row &r, const RowSource &s) { add_uint(r, values(s).has_header, values(s).station_id); }},
    {"latitude", [](Row &r, const RowSource &s) { add_int(r, values(s).has_position, values(s).latitude); }},
    {"longitude", [](Row &r, const RowSource &s) { add_int(r, values(s).has_position, values(s).longitude); }},
    {"speed", [](Row &r, const RowSource &s) { add_uint(r, values(s).has_speed, values(s).speed); }},
    {"heading", [](Row &r, const RowSource &s) { add_uint(r, values(s).has_heading, values(s).heading); }},
    {"damaged", [](Row &r, const RowSource &s) { add_flag(r, true, !s.message->complete); }},
    {"signature",
     [](Row &r, const RowSource &s) {
       const char *cell = signature_cell(s.packet);
       if (cell != nullptr) {
         add_cell(r, "%s", cell);
       } else {
         add_empty(r);
       }
     }},
};

void print_heading() {
  std::printf("#profile=%s\n", kProfile);
  for (std::size_t i = 0; i < G_N_ELEMENTS(kColumns); ++i) {
    std::printf(i == 0 ? "%s" : "\t%s", kColumns[i].name);
  }
  std::printf("\n");
}

void reset_rows(void *tapdata) {
  auto *rows = static_cast<Rows *>(tapdata);
  rows->frame = 0;
  rows->has_packet = false;
}

tap_packet_status take_packet(void *tapdata, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                              tap_flags_t /*flags*/) {
  auto *rows = static_cast<Rows *>(tapdata);
  rows->frame = pinfo->num;
  rows->has_packet = true;
  rows->packet = *static_cast<const its_packet_record *>(data);
  return TAP_PACKET_DONT_REDRAW;
}

tap_packet_status write_row(void *tapdata, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                            tap_flags_t /*flags*/) {
  auto *rows = static_cast<Rows::MessageListener *>(tapdata)->rows;
  const bool same_frame = rows->has_packet && rows->frame == pinfo->num;
  const RowSource source{pinfo, same_frame ? &rows->packet : nullptr, static_cast<const its_message_record *>(data)};
  Row row;
  for (const Column &column : kColumns) {
    column.write(row, source);
  }
  row.text[row.length++] = '\n';
  std::fwrite(row.text, 1, row.length, stdout);
  return TAP_PACKET_DONT_REDRAW;
}

void finish_rows(void * /*tapdata*/) { std::fflush(stdout); }

// "-z lumo.rows" or "-z lumo.rows,<filter>".
void init_rows(const char *argument, void * /*userdata*/) {
  const char *filter = argument_filter(argument, kArgument);
  auto *rows = new Rows;  // lives as long as the program
  GString *error = register_tap_listener(ITS_GEONETWORKING_TAP, rows, filter, TL_REQUIRES_NOTHING, reset_rows,
                                         take_packet, nullptr, nullptr);
  if (error != nullptr) {
    refuse_listener(kArgument, error);
  }
  // Without the message plug-ins there is no message tap and so no row.
  error = register_tap_listener(ITS_MESSAGE_TAP, &rows->message_listener, filter, TL_REQUIRES_NOTHING, nullptr,
                                write_row, finish_rows, nullptr);
  if (error != nullptr) {
    g_string_free(error, TRUE);
  }
  listen_to_signature_results();
  print_heading();
}

}  // namespace

void register_rows() {
  static tap_param parameters[] = {{PARAM_FILTER, "filter", "Filter", nullptr, TRUE}};
  static stat_tap_ui ui = {REGISTER_PACKET_STAT_GROUP_UNSORTED, "ITS message rows (tab-separated)", kArgument,
                           its::host::stat_tap_init<init_rows>, array_length(parameters), parameters};
  register_stat_tap_ui(&ui, nullptr);
}

}  // namespace its::exports
