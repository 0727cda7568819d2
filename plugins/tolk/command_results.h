// Commands and the results that answer them. A result's code is its command's code + 1, and a
// result answers the oldest command of that code in its UDP conversation that is still waiting
// for one. The pairs are learnt in the first pass and kept with both frames, so that every
// later visit (a second pass, a packet the GUI shows again) finds the same ones.
#pragma once

#include <epan/packet.h>

#include <cstdint>

#include "upper_tester.h"

namespace its::upper_tester {

// One command and the result that answers it; what the tap hands to the response time table.
struct Exchange {
  std::uint32_t command_frame;
  std::uint32_t result_frame;  // 0 while no result is seen
  nstime_t command_time;
  std::uint8_t command;
  Exchange *next_waiting;  // the next command of this code in the conversation still without a result
};

// Fields, expert infos and the tap of the protocol `proto` named `filter` (the tap shares its name).
void register_command_results(int proto, const char *filter);

// The command or result `code` (a code of the build's table) in this datagram: the pair it
// belongs to, learnt in the first pass, and its items under `tree` ("Result In", or "Command
// In" and "Time since command"). A command known to have gone without a result gets an expert
// note on `protocol_item`; a paired result is queued on the tap.
void add_exchange(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, proto_item *protocol_item, std::uint8_t code);

// A result whose code `code` says its command failed gets an expert warning on `code_item`.
void note_result_code(packet_info *pinfo, proto_item *code_item, const Command &result, std::uint8_t code);

// The service response time statistic of the commands (the host's SRT tables: tshark
// -z <filter>,srt), read from the tap of register_command_results.
void register_response_times(int proto, const char *filter);

}  // namespace its::upper_tester
