// The registration of the exports, and what their arguments and names share.
#include "exports/exports.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/station_types.h"

namespace its::exports {

void register_geonetworking_exports() {
  register_stations_tree();
  register_tracks();
  register_rows();
  register_map_page();
  register_security_tree();
}

namespace {
// Counts listeners instead of holding a flag, so when one of two stops, the other still gets its
// results.
unsigned signature_listeners = 0;
}  // namespace

bool signature_results_listened() { return signature_listeners != 0; }
void listen_to_signature_results() { ++signature_listeners; }
void stop_listening_to_signature_results() {
  // At zero the decrement would wrap around, and the count would then read as listeners present
  // for good.
  if (signature_listeners != 0) --signature_listeners;
}

// The address is padded to 16 digits: 0x1234 with type 5 gives "0x0000000000001234 (Passenger
// Car)".
void station_name(char *out, std::size_t size, const its_packet_record &record) {
  g_snprintf(out, static_cast<gulong>(size), "0x%016" PRIx64 " (%s)", record.source_address,
             its::station_type_text(record.station_type));
}

// The result points into the argument. "lumo.rows" gives nullptr, "lumo.rows,its" gives "its", and
// a bare trailing comma gives an empty string.
const char *argument_filter(const char *argument, const char *name) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) == 0 && argument[length] == ',') {
    return argument + length + 1;
  }
  return nullptr;
}

void refuse_listener(const char *name, GString *error) {
  std::fprintf(stderr, "tshark: Couldn't register %s tap: %s\n", name, error->str);
  g_string_free(error, TRUE);
  std::exit(1);
}

}  // namespace its::exports
