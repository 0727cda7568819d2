/*
 * Pairs location service requests with their replies and marks repeated packets, in two steps that
 * meet in a per-frame record. On a frame's first visit learn_packet asks the shared PacketHistory
 * about the packet and stores a FrameAnalysis in the frame's data when there is something to keep.
 * show_packet_analysis reads that record back and turns it into generated items or expert infos. A
 * reply writes into the record of an earlier request, so records have to live as long as the
 * capture. proto_lumo must be registered before register_packet_analysis runs.
 */
#include "lumo/analysis/analysis.h"

#include <epan/expert.h>
#include <epan/proto_data.h>

#include "common/experts.h"
#include "common/host_compat.h"
#include "lumo/analysis/packet_history.h"
#include "lumo/lumo.h"

namespace lumo::analysis {
namespace {

// Key of the frame's analysis among lumo's per-frame data.
constexpr unsigned kAnalysisKey = 2;
// The one header type that learn pairs, with its two subtypes below; the values match kLs and its
// subtypes 0 and 1 in the common header's tables.
constexpr unsigned kLocationService = 6;
constexpr unsigned kRequest = 0;
constexpr unsigned kReply = 1;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;

int hf_analysis = -1;
int hf_response_in = -1;
int hf_request_in = -1;
int hf_response_time = -1;
int hf_duplicate_of = -1;
int hf_forwarded_of = -1;

int ett_analysis = -1;

expert_field ei_duplicate = EI_INIT;
expert_field ei_no_response = EI_INIT;

// Lives for the whole run; every capture starts it afresh.
PacketHistory &history() {
  // Allocated on first use and not deleted, so no destructor runs at exit; forget_history empties
  // it instead.
  static auto *packets = new PacketHistory;
  return *packets;
}

// Waiting requests point at records in file-scope memory, which the host frees with the capture.
// The history has to be emptied too, or a reply in the next capture could write into freed memory.
void forget_history() { history().clear(); }

// The cast comes before the product, which is therefore 64 bits wide whatever the size of time_t;
// secs 1 and nsecs 500000000 give 1500000000.
std::int64_t nanoseconds(const nstime_t &time) {
  return static_cast<std::int64_t>(time.secs) * kNanosecondsPerSecond + time.nsecs;
}

// Folds the bytes into one number, most significant first: 01 02 gives 0x0102. The requested
// address in PacketFacts is read in the same byte order, so a request's key and its reply's key
// compare equal.
std::uint64_t address_value(const address &station) {
  const auto *bytes = static_cast<const std::uint8_t *>(station.data);
  std::uint64_t value = 0;
  for (int i = 0; i < station.len; ++i) value = value << 8 | bytes[i];
  return value;
}

// File scope lets the record outlast the dissection of its packet. show_packet_analysis finds it
// under the same scope, protocol and key, so the three must agree. wmem_new leaves the memory
// unset, hence the assignment of a default record.
FrameAnalysis *new_record(packet_info *pinfo) {
  auto *record = wmem_new(wmem_file_scope(), FrameAnalysis);
  *record = FrameAnalysis{};
  p_add_proto_data(wmem_file_scope(), pinfo, proto_lumo, kAnalysisKey, record);
  return record;
}

// The first pass: the packet against what came before it. Only a frame with something to show
// gets a record.
void learn(packet_info *pinfo, const PacketFacts &facts) {
  const address &source = facts.stations->source;
  // Without a source address there is no key to remember the packet by.
  if (source.type == AT_NONE) return;
  const std::int64_t now = nanoseconds(pinfo->abs_ts);
  PacketHistory &packets = history();
  // Ageing comes first, so that the lookups below meet only what still lives at this frame's time.
  packets.forget_expired(now);
  const Sighting sighting{pinfo->num, now, facts.lifetime_ms * kNanosecondsPerMillisecond, facts.hop_limit};
  const std::uint64_t sender = address_value(source);
  if (facts.sequenced) {
    const FirstCopy first = packets.see_sequenced(sender, facts.sequence, sighting);
    // The host numbers frames from 1, which leaves 0 free to mean that no earlier copy lives.
    if (first.frame != 0) {
      FrameAnalysis *record = new_record(pinfo);
      record->copy_of = first.frame;
      record->forwarded = first.forwarded;
      return;  // a copy takes no part in the pairing: its first copy does
    }
  }
  if (facts.header_type != kLocationService) return;
  if (facts.header_subtype == kRequest && facts.has_requested) {
    // A request gets its record before any reply is known, because the history keeps the pointer
    // and answer() writes the reply's frame through it.
    FrameAnalysis *record = new_record(pinfo);
    record->is_request = true;
    packets.add_request(sender, facts.requested, sighting, record);
  } else if (facts.header_subtype == kReply && facts.stations->destination.type != AT_NONE) {
    // The roles are swapped against the request: the station asked for now sends, and the asker is
    // the destination. A reply without a living request gets no record.
    const AnsweredRequest request = packets.answer(sender, address_value(facts.stations->destination), sighting);
    if (request.frame == 0) return;
    FrameAnalysis *record = new_record(pinfo);
    record->request_in = request.frame;
    // Counted from the first request that still lives, so repeated requests do not shorten the
    // time.
    record->response_time = now - request.time;
  }
}

// Division and remainder both cut towards zero, so the two parts share a sign: -1500000000 becomes
// -1 and -500000000, as when a reply is stamped before its request.
nstime_t as_nstime(std::int64_t ns) {
  nstime_t time;
  time.secs = static_cast<time_t>(ns / kNanosecondsPerSecond);
  time.nsecs = static_cast<int>(ns % kNanosecondsPerSecond);
  return time;
}

// The item covers no bytes, since its value comes from another frame and not from this packet.
proto_item *add_generated_frame(proto_tree *tree, int hf, tvbuff_t *tvb, std::uint32_t frame) {
  proto_item *item = proto_tree_add_uint(tree, hf, tvb, 0, 0, frame);
  proto_item_set_generated(item);
  return item;
}

// Whether the record has something to show on this visit: the first visit of a request does
// not know yet whether a reply follows.
bool shows_something(packet_info *pinfo, const FrameAnalysis &record) {
  return record.copy_of != 0 || record.request_in != 0 ||
         (record.is_request && (record.response_in != 0 || PINFO_FD_VISITED(pinfo)));
}

void show_items(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, const FrameAnalysis &record) {
  if (!shows_something(pinfo, record)) return;
  proto_item *flags = proto_tree_add_item(tree, hf_analysis, tvb, 0, 0, ENC_NA);
  proto_item_set_generated(flags);
  proto_tree *sub = proto_item_add_subtree(flags, ett_analysis);
  if (record.copy_of != 0) {
    if (record.forwarded) {
      add_generated_frame(sub, hf_forwarded_of, tvb, record.copy_of);
    } else {
      expert_add_info(pinfo, add_generated_frame(sub, hf_duplicate_of, tvb, record.copy_of), &ei_duplicate);
    }
  }
  if (record.is_request) {
    if (record.response_in != 0) {
      add_generated_frame(sub, hf_response_in, tvb, record.response_in);
    } else if (PINFO_FD_VISITED(pinfo)) {
      expert_add_info(pinfo, flags, &ei_no_response);
    }
  }
  if (record.request_in != 0) {
    add_generated_frame(sub, hf_request_in, tvb, record.request_in);
    const nstime_t time = as_nstime(record.response_time);
    proto_item_set_generated(proto_tree_add_time(sub, hf_response_time, tvb, 0, 0, &time));
  }
}

// Raises the same infos as show_items under the same conditions, but on the packet alone.
void show_experts(packet_info *pinfo, const FrameAnalysis &record) {
  if (record.copy_of != 0 && !record.forwarded) expert_add_info(pinfo, nullptr, &ei_duplicate);
  if (record.is_request && record.response_in == 0 && PINFO_FD_VISITED(pinfo)) {
    expert_add_info(pinfo, nullptr, &ei_no_response);
  }
}

}  // namespace

// The arrays are static because the host keeps pointers into them after registration.
void register_packet_analysis() {
  static hf_register_info hf[] = {
      {&hf_analysis, {"LUMO Analysis Flags", "lumo.analysis", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
      {&hf_response_in,
       {"Response In", "lumo.analysis.response_in", FT_FRAMENUM, BASE_NONE, FRAMENUM_TYPE(FT_FRAMENUM_RESPONSE), 0,
        "The reply to this LS Request is in this frame", HFILL}},
      {&hf_request_in,
       {"Request In", "lumo.analysis.request_in", FT_FRAMENUM, BASE_NONE, FRAMENUM_TYPE(FT_FRAMENUM_REQUEST), 0,
        "This is a reply to the LS Request in this frame", HFILL}},
      {&hf_response_time,
       {"Response Time", "lumo.analysis.response_time", FT_RELATIVE_TIME, BASE_NONE, nullptr, 0,
        "The time between the LS Request and its reply", HFILL}},
      {&hf_duplicate_of,
       {"Duplicate Of", "lumo.analysis.duplicate_of", FT_FRAMENUM, BASE_NONE, FRAMENUM_TYPE(FT_FRAMENUM_RETRANS_PREV),
        0, "The first copy of this packet (same source and sequence number) is in this frame", HFILL}},
      {&hf_forwarded_of,
       {"Forwarded Copy Of", "lumo.analysis.forwarded_of", FT_FRAMENUM, BASE_NONE,
        FRAMENUM_TYPE(FT_FRAMENUM_RETRANS_PREV), 0,
        "This packet was passed on after a hop; its first copy is in this frame", HFILL}},
  };
  static int *ett[] = {&ett_analysis};
  static ei_register_info ei[] = {
      {&ei_duplicate, {"lumo.expert.duplicate", PI_SEQUENCE, PI_NOTE, "Duplicate packet", EXPFILL}},
      {&ei_no_response, {"lumo.expert.no_response", PI_SEQUENCE, PI_NOTE, "No response seen", EXPFILL}},
  };
  proto_register_field_array(proto_lumo, hf, array_length(hf));
  proto_register_subtree_array(ett, array_length(ett));
  expert_register_field_array(expert_register_protocol(proto_lumo), ei, array_length(ei));
  register_init_routine(forget_history);
  register_cleanup_routine(forget_history);
}

// Learning a frame again could find it as a copy of itself and add a second record.
void learn_packet(packet_info *pinfo, const PacketFacts &facts) {
  if (!PINFO_FD_VISITED(pinfo)) learn(pinfo, facts);
}

void show_packet_analysis(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, bool items) {
  // Without items there is work only if no tree exists and expert infos are wanted.
  if (!items && (tree != nullptr || !its::experts_wanted(tree))) return;
  const auto *record =
      static_cast<const FrameAnalysis *>(p_get_proto_data(wmem_file_scope(), pinfo, proto_lumo, kAnalysisKey));
  if (record == nullptr) return;
  if (items) {
    show_items(tvb, pinfo, tree, *record);
  } else {
    show_experts(pinfo, *record);
  }
}

}  // namespace lumo::analysis
