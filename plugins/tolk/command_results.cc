// Commands paired with their results: the generated items, the expert infos and the tap.
#include "command_results.h"

#include <epan/conversation.h>
#include <epan/expert.h>
#include <epan/proto_data.h>
#include <epan/tap.h>

namespace its::upper_tester {

namespace {

// Set by register_command_results; this file's own copy of the protocol id, which also keys the
// conversation data and the per-frame data below.
int proto_upper_tester = -1;
int hf_result_in = -1;
int hf_command_in = -1;
int hf_time = -1;
expert_field ei_failed = EI_INIT;
expert_field ei_no_result = EI_INIT;
int exchange_tap = -1;

// The commands of each conversation that wait for their result, one queue per command code
// that a result answers (queue_of[code]; kNoQueue for every other code).
struct Waiting {
  // Oldest waiting command, the next to be answered; first and last are either both null or both
  // set.
  Exchange *first;
  Exchange *last;
};

// Cannot clash with a real queue number: the code after a queued command is a result and gets no
// queue itself, so there are at most 128 queues, numbered 0 to 127.
constexpr std::uint8_t kNoQueue = 0xff;
std::uint8_t queue_of[256];
unsigned queue_count = 0;

// Code 0xff is refused because code + 1 would wrap to 0 in the cast and pair it with an unrelated
// entry.
bool expects_result(unsigned code) {
  if (code >= 0xff) return false;
  const Layout *command = command_of(static_cast<std::uint8_t>(code)).layout;
  const Layout *result = command_of(static_cast<std::uint8_t>(code + 1)).layout;
  return command != nullptr && !command->result && result != nullptr && result->result;
}

// Reads the command table through command_of, so the build's table must be filled before this
// runs; register_protocol keeps that order.
void number_the_queues() {
  queue_count = 0;
  for (unsigned code = 0; code < 256; ++code) {
    queue_of[code] = expects_result(code) ? static_cast<std::uint8_t>(queue_count++) : kNoQueue;
  }
}

bool is_command(std::uint8_t code) { return queue_of[code] != kNoQueue; }
// Code 0 has no predecessor; the check keeps the index from going below the array.
bool is_result(std::uint8_t code) { return code > 0 && queue_of[code - 1] != kNoQueue; }

Waiting *waiting_in(conversation_t *conversation) {
  return static_cast<Waiting *>(conversation_get_proto_data(conversation, proto_upper_tester));
}

Exchange *wait_for_result(packet_info *pinfo, std::uint8_t code) {
  conversation_t *conversation = find_or_create_conversation(pinfo);
  Waiting *waiting = waiting_in(conversation);
  if (waiting == nullptr) {
    // Zeroed memory makes every queue start empty. File scope keeps the queues as long as the
    // capture's conversations.
    waiting = wmem_alloc0_array(wmem_file_scope(), Waiting, queue_count);
    conversation_add_proto_data(conversation, proto_upper_tester, waiting);
  }
  auto *exchange = wmem_new(wmem_file_scope(), Exchange);
  *exchange = Exchange{pinfo->num, 0, pinfo->abs_ts, code, nullptr};
  // Appending at the tail keeps the queue in order of arrival, which lets a result take the oldest
  // command from the head.
  Waiting &queue = waiting[queue_of[code]];
  if (queue.last != nullptr) {
    queue.last->next_waiting = exchange;
  } else {
    queue.first = exchange;
  }
  queue.last = exchange;
  return exchange;
}

// With commands of one code waiting from frames 5 and 8, a result in frame 9 takes the one from
// frame 5 and leaves 8 at the head. Returns null when nothing waits.
Exchange *answer_first_waiting(packet_info *pinfo, std::uint8_t code) {
  Waiting *waiting = waiting_in(find_or_create_conversation(pinfo));
  if (waiting == nullptr) return nullptr;
  Waiting &queue = waiting[queue_of[code - 1]];
  Exchange *exchange = queue.first;
  if (exchange == nullptr) return nullptr;
  queue.first = exchange->next_waiting;
  // Without this reset the next command would be linked behind an exchange already answered, and
  // no result would find it.
  if (queue.first == nullptr) queue.last = nullptr;
  exchange->next_waiting = nullptr;
  // The command's frame holds the same Exchange, so its next visit sees this number.
  exchange->result_frame = pinfo->num;
  return exchange;
}

// The pair of this message: kept from an earlier visit, or learnt now in the first pass. A
// frame may hold more than one message (tunnels), told apart by their layer.
Exchange *exchange_of(packet_info *pinfo, std::uint8_t code) {
  const guint32 key = pinfo->curr_layer_num;
  auto *exchange = static_cast<Exchange *>(p_get_proto_data(wmem_file_scope(), pinfo, proto_upper_tester, key));
  // A visited frame must not go on to the queues: a command would be queued twice and a result
  // would take some other command's place.
  if (exchange != nullptr || PINFO_FD_VISITED(pinfo)) return exchange;
  exchange = is_command(code) ? wait_for_result(pinfo, code) : answer_first_waiting(pinfo, code);
  if (exchange != nullptr) p_add_proto_data(wmem_file_scope(), pinfo, proto_upper_tester, key, exchange);
  return exchange;
}

// The item covers zero bytes, since the frame number is worked out and not read from the datagram.
void add_generated_frame(proto_tree *tree, int hf, tvbuff_t *tvb, std::uint32_t frame) {
  proto_item_set_generated(proto_tree_add_uint(tree, hf, tvb, 0, 0, frame));
}

void show_command(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, proto_item *protocol_item,
                  const Exchange &exchange) {
  // In the first pass a command is shown before its result has been read, so neither branch
  // applies yet.
  if (exchange.result_frame != 0) {
    add_generated_frame(tree, hf_result_in, tvb, exchange.result_frame);
  } else if (PINFO_FD_VISITED(pinfo)) {
    // Only once the whole capture has been read is a missing result known.
    expert_add_info(pinfo, protocol_item, &ei_no_result);
  }
}

void show_result(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, const Exchange &exchange) {
  add_generated_frame(tree, hf_command_in, tvb, exchange.command_frame);
  nstime_t since_command;
  nstime_delta(&since_command, &pinfo->abs_ts, &exchange.command_time);
  proto_item_set_generated(proto_tree_add_time(tree, hf_time, tvb, 0, 0, &since_command));
  // The tap gets the pointer itself; the exchange has file scope and so outlives this packet.
  tap_queue_packet(exchange_tap, pinfo, &exchange);
}

}  // namespace

void register_command_results(int proto, const char *filter) {
  proto_upper_tester = proto;
  number_the_queues();

  // Static because the host keeps pointers to these records after registration; the names built
  // below are likewise never freed.
  static hf_register_info fields[] = {
      {&hf_result_in,
       {"Result In", nullptr, FT_FRAMENUM, BASE_NONE, FRAMENUM_TYPE(FT_FRAMENUM_RESPONSE), 0,
        "The result to this command is in this frame", HFILL}},
      {&hf_command_in,
       {"Command In", nullptr, FT_FRAMENUM, BASE_NONE, FRAMENUM_TYPE(FT_FRAMENUM_REQUEST), 0,
        "This is a result to the command in this frame", HFILL}},
      {&hf_time,
       {"Time since command", nullptr, FT_RELATIVE_TIME, BASE_NONE, nullptr, 0,
        "The time between the command and the result", HFILL}},
  };
  fields[0].hfinfo.abbrev = g_strconcat(filter, ".result_in", nullptr);
  fields[1].hfinfo.abbrev = g_strconcat(filter, ".command_in", nullptr);
  fields[2].hfinfo.abbrev = g_strconcat(filter, ".time", nullptr);
  proto_register_field_array(proto, fields, array_length(fields));

  static ei_register_info experts[] = {
      {&ei_failed, {nullptr, PI_RESPONSE_CODE, PI_WARN, "Result: Failed", EXPFILL}},
      {&ei_no_result, {nullptr, PI_SEQUENCE, PI_NOTE, "No result seen", EXPFILL}},
  };
  experts[0].eiinfo.name = g_strconcat(filter, ".expert.failed", nullptr);
  experts[1].eiinfo.name = g_strconcat(filter, ".expert.no_result", nullptr);
  expert_register_field_array(expert_register_protocol(proto), experts, array_length(experts));

  // Exchanges queued under this id reach add_result, which listens on the tap of the same name.
  exchange_tap = register_tap(filter);
}

void add_exchange(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, proto_item *protocol_item, std::uint8_t code) {
  // A datagram quoted in an ICMP error was neither sent as a command nor answered.
  if ((!is_command(code) && !is_result(code)) || pinfo->flags.in_error_pkt) return;
  const Exchange *exchange = exchange_of(pinfo, code);
  // A result that found no waiting command gets no items and does not reach the tap.
  if (exchange == nullptr) return;
  // No code is both: a command's layout is not a result's, while is_result holds only if this
  // code's layout is one.
  if (is_command(code)) {
    show_command(tvb, pinfo, tree, protocol_item, *exchange);
  } else {
    show_result(tvb, pinfo, tree, *exchange);
  }
}

void note_result_code(packet_info *pinfo, proto_item *code_item, const Command &result, std::uint8_t code) {
  if (code == kResultFailed) {
    expert_add_info_format(pinfo, code_item, &ei_failed, "%s: Failed", result.text);
  }
}

}  // namespace its::upper_tester
