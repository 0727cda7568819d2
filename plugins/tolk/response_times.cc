// Service response time of the commands: per command code, the commands answered, and the
// minimum, maximum and average time to their result, in the host's SRT tables (tshark
// -z tolk,srt[,filter]; Statistics > Service Response Time in the GUI).
#include <epan/srt_table.h>

#include "command_results.h"
#include "common/host_compat.h"

namespace its::upper_tester {

namespace {

constexpr int kCommandCodes = 256;

const char *table_filter = nullptr;

// One row per command code, indexed by the code as the command field shows it, so that the
// GUI's filter of a row (the field, "==", the index) keeps the commands of that row.
void init_table(register_srt_t * /*srt*/, GArray *tables) {
  srt_stat_table *table =
      init_srt_table("Upper Tester Commands", "Commands", tables, kCommandCodes, "Command", table_filter, nullptr);
  for (int code = 0; code < kCommandCodes; ++code) {
    const Command &command = command_of(static_cast<std::uint8_t>(code));
    if (command.layout != nullptr) {
      init_srt_table_row(table, code, command.text);
    } else {
      char unknown[sizeof "Unknown (0x00)"];
      g_snprintf(unknown, sizeof unknown, "Unknown (0x%02x)", static_cast<unsigned>(code));
      init_srt_table_row(table, code, unknown);
    }
  }
}

tap_packet_status add_result(void *srt_data, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *tapped,
                             tap_flags_t /*flags*/) {
  const auto *exchange = static_cast<const Exchange *>(tapped);
  auto *data = static_cast<srt_data_t *>(srt_data);
  srt_stat_table *table = g_array_index(data->srt_array, srt_stat_table *, 0);
  add_srt_table_data(table, exchange->command, &exchange->command_time, pinfo);
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_response_times(int proto, const char *filter) {
  table_filter = filter;
  register_srt_table(proto, filter, 1, add_result, init_table, nullptr);
}

}  // namespace its::upper_tester
