// Upper Tester protocol: registration from a build's variant, the UDP binding, the entry and the
// message frame that walks a command's layout.
#include "upper_tester.h"

#include <cstring>

#include <epan/prefs.h>
#include <wsutil/wslog.h>

#include "command_results.h"
#include "common/host_compat.h"
#include "common/table_keys.h"
#include "common/tree_items.h"

namespace its::upper_tester {

namespace {

constexpr const char *kProtocolName = "ETSI ITS Upper Tester protocol";
constexpr unsigned kMinimumLength = 2;
constexpr unsigned kIndicationPayload = 3;
constexpr const char *kUdpPorts = "udp.port";
constexpr unsigned kLargestPort = 0xffff;

const Variant *variant = nullptr;
int proto_upper_tester = -1;
int ett_protocol = -1;
int ett_message = -1;
int ett_flags = -1;
unsigned port_pref = kDefaultPort;

// The build's commands by code; a code without a layout is not one of them.
Command commands[256];

// What the steps of one message share while it is decoded.
struct Message {
  tvbuff_t *tvb;
  packet_info *pinfo;
  proto_tree *tree;
  proto_tree *flags_tree;
  unsigned flags_offset;
  std::uint8_t flags;
  unsigned end;
  bool result;
  proto_item *result_code;  // of a result, once added
};

unsigned add_length_prefixed(Message &m, const Step &step) {
  std::uint32_t length = 0;
  proto_tree_add_item_ret_uint(m.tree, *step.field, m.tvb, step.offset, step.width, ENC_BIG_ENDIAN, &length);
  const unsigned payload = step.offset + step.width;
  if (length != 0) {
    proto_tree_add_item(m.tree, *step.payload, m.tvb, payload, length, ENC_NA);
  }
  return payload + length;
}

// The indication's payload is handed on only once it is known to lie within the datagram, and
// the receiving dissector sees exactly the payload, not the bytes that follow it. A message
// whose plug-in listens on another transport port than the indication's key (MAP and SPAT by
// default) is reached by the name the plug-in registers.
void hand_on(const Message &m, const Step &step, unsigned length) {
  if (length == 0 || step.key == 0 || variant->indication_payloads == IndicationPayloads::kBytesOnly) {
    return;
  }
  dissector_table_t ports = find_dissector_table("kest.dport");
  if (!ports) {
    return;
  }
  tvbuff_t *payload = tvb_new_subset_length(m.tvb, kIndicationPayload, static_cast<gint>(length));
  if (dissector_try_uint(ports, step.key, payload, m.pinfo, m.tree) != 0 || step.message == nullptr) {
    return;
  }
  if (dissector_handle_t message = find_dissector(step.message)) {
    call_dissector_only(message, payload, m.pinfo, m.tree, nullptr);
  }
}

void run_step(Message &m, const Step &step) {
  switch (step.op) {
    case Op::kValue: {
      proto_item *item = its::add_item(m.tree, *step.field, m.tvb, step.offset, step.width, ENC_BIG_ENDIAN);
      if (m.result && step.offset == kResultCodeOffset) m.result_code = item;
      m.end = step.offset + step.width;
      break;
    }
    case Op::kFlags: {
      proto_item *item = its::add_item(m.tree, *step.field, m.tvb, step.offset, 1, ENC_BIG_ENDIAN);
      m.flags_tree = proto_item_add_subtree(item, ett_flags);
      m.flags_offset = step.offset;
      m.flags = tvb_get_uint8(m.tvb, step.offset);
      m.end = step.offset + 1;
      break;
    }
    case Op::kBit:
      if (m.flags & step.mask) {
        its::add_item(m.flags_tree, *step.field, m.tvb, m.flags_offset, 1, ENC_BIG_ENDIAN);
      }
      break;
    case Op::kOptionalTail16:
      if (step.offset >= tvb_captured_length(m.tvb)) {
        m.end = step.offset;
        break;
      }
      m.end = add_length_prefixed(m, step);
      break;
    case Op::kTail8:
    case Op::kTail16:
      m.end = add_length_prefixed(m, step);
      break;
    case Op::kIndication:
      m.end = add_length_prefixed(m, step);
      hand_on(m, step, m.end - kIndicationPayload);
      break;
  }
}

int dissect_message(const Command &command, tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, unsigned offset) {
  const Layout &layout = *command.layout;
  // The host cuts a container short at the end of the data instead of failing on it; a message
  // of fixed size that does not fit ends here, before its container.
  if (layout.span != kToEnd) {
    tvb_ensure_bytes_exist(tvb, static_cast<gint>(offset), layout.span);
  }
  proto_item *item = proto_tree_add_item(tree, *layout.container, tvb, offset, layout.span, ENC_NA);
  Message m{tvb, pinfo, proto_item_add_subtree(item, ett_message), nullptr, 0, 0, offset + 1, layout.result, nullptr};
  its::add_item(m.tree, hf[kCommand], tvb, offset, 1, ENC_BIG_ENDIAN);
  for (const Step *step = layout.steps; step != layout.steps + layout.step_count; ++step) {
    run_step(m, *step);
  }
  if (layout.result) {
    note_result_code(pinfo, m.result_code, command, tvb_get_uint8(tvb, offset + kResultCodeOffset));
  }
  if (layout.span != kToEnd && m.end < offset + static_cast<unsigned>(layout.span)) {
    m.end = offset + static_cast<unsigned>(layout.span);
  }
  return static_cast<int>(m.end);
}

// The packet list names the command, and a result's code; an indication's message, when one
// is decoded, writes its own columns over these.
void set_info(packet_info *pinfo, tvbuff_t *tvb, const Command &command, std::uint8_t code) {
  if (!command.layout) {
    col_add_fstr(pinfo->cinfo, COL_INFO, "Unknown (0x%02x)", code);
  } else if (command.layout->result) {
    col_add_fstr(pinfo->cinfo, COL_INFO, "%s: %s", command.text,
                 its_value_text(pinfo->pool, tvb_get_uint8(tvb, 1), result_code_texts(), "Unknown (0x%02x)"));
  } else {
    col_set_str(pinfo->cinfo, COL_INFO, command.text);
  }
}

// Without a tree the message is decoded all the same: the host's columns then come out as in
// the tree pass (the embedded messages write theirs), and a datagram this protocol owns is
// claimed in every pass instead of being offered to the host's other UDP dissectors.
int dissect_upper_tester(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  if (tvb_captured_length(tvb) < kMinimumLength) {
    return 0;
  }
  col_set_str(pinfo->cinfo, COL_PROTOCOL, "UpperTester Protocol");
  col_clear(pinfo->cinfo, COL_INFO);
  const std::uint8_t code = tvb_get_uint8(tvb, 0);
  const Command &command = commands[code];
  set_info(pinfo, tvb, command, code);

  proto_item *item = proto_tree_add_item(tree, proto_upper_tester, tvb, 0, -1, ENC_NA);
  if (command.layout) {
    proto_item_append_text(item, ": %s", command.text);
  } else {
    proto_item_append_text(item, ": Unknown (0x%02x)", code);
  }
  proto_tree *subtree = proto_item_add_subtree(item, ett_protocol);
  if (!command.layout) {
    return 0;
  }
  add_exchange(tvb, pinfo, subtree, item, code);
  return dissect_message(command, tvb, pinfo, subtree, 0);
}

template <typename T, typename Pred>
const T *find(Span<T> items, Pred pred) {
  for (const T &item : items) {
    if (pred(item)) return &item;
  }
  return nullptr;
}

void register_fields(const Variant &v) {
  const Span<FieldSpec> base = base_fields();
  // The host keeps the records and the names for the life of the process.
  hf_register_info *records = g_new0(hf_register_info, base.count + v.fields_added.count);
  std::size_t count = 0;
  auto add = [&](const FieldSpec &field, ftenum type) {
    hf_register_info &r = records[count++];
    r.p_id = field.index;
    r.hfinfo.name = field.label;
    r.hfinfo.abbrev = g_strconcat(v.filter, field.tail, nullptr);
    r.hfinfo.type = type;
    r.hfinfo.display = field.display;
    r.hfinfo.strings = field.strings;
    r.hfinfo.bitmask = field.mask;
    r.hfinfo.blurb = nullptr;
    HFILL_INIT(r);
  };
  for (const FieldSpec &field : base) {
    if (find(v.fields_dropped, [&](int *dropped) { return dropped == field.index; })) {
      continue;
    }
    const FieldType *other = find(v.field_types, [&](const FieldType &t) { return t.index == field.index; });
    add(field, other ? other->type : field.type);
  }
  for (const FieldSpec &field : v.fields_added) {
    add(field, field.type);
  }
  proto_register_field_array(proto_upper_tester, records, static_cast<int>(count));
}

// The filter name of the protocol registered under `long_name`, or nullptr when there is none.
const char *filter_name_of(const char *long_name) {
  void *cookie = nullptr;
  for (int id = proto_get_first_protocol(&cookie); id != -1; id = proto_get_next_protocol(&cookie)) {
    if (std::strcmp(proto_get_protocol_long_name(find_protocol_by_id(id)), long_name) == 0) {
      return proto_get_protocol_filter_name(id);
    }
  }
  return nullptr;
}

void build_command_table(const Variant &v) {
  for (const Command &c : base_commands()) {
    if (find(v.commands_dropped, [&](std::uint8_t code) { return code == c.code; })) {
      continue;
    }
    Command &entry = commands[c.code];
    entry = c;
    if (const CommandText *t = find(v.command_texts, [&](const CommandText &x) { return x.code == c.code; })) {
      entry.text = t->text;
    }
    if (const CommandLayout *l = find(v.command_layouts, [&](const CommandLayout &x) { return x.code == c.code; })) {
      entry.layout = l->layout;
    }
  }
}

}  // namespace

const Command &command_of(std::uint8_t code) { return commands[code]; }

void register_protocol(const Variant &v) {
  static int *ett[] = {&ett_protocol, &ett_message, &ett_flags};

  // Both builds register this protocol and the host aborts on a second registration, so a
  // build found beside the other one leaves the protocol to the one registered first.
  if (const char *other = filter_name_of(kProtocolName)) {
    ws_log(v.filter, LOG_LEVEL_WARNING, "%s not loaded: the %s plug-in already registers the %s; install one of the two",
           v.filter, other, kProtocolName);
    return;
  }
  variant = &v;
  proto_upper_tester = proto_register_protocol(kProtocolName, v.name, v.filter);
  register_dissector(v.filter, dissect_upper_tester, proto_upper_tester);
  register_fields(v);
  proto_register_subtree_array(ett, array_length(ett));
  register_dissector_table(g_strconcat(v.filter, ".command", nullptr), v.table_name, proto_upper_tester, FT_UINT8,
                           BASE_DEC);
  module_t *module = prefs_register_protocol(proto_upper_tester, hand_off);
  if (v.port == Port::kPreference) {
    prefs_register_uint_preference(module, "port", "ITS Upper Tester UDP port", "ITS Upper Tester UDP port", 10,
                                   &port_pref);
  }
  build_command_table(v);
  register_command_results(proto_upper_tester, v.filter);
  register_response_times(proto_upper_tester, v.filter);
}

// Runs again whenever the preferences are applied: the port of the earlier run goes back to
// the dissector bound there before, and the one handle (a handle made per run upsets the host)
// takes the new one.
void hand_off() {
  static dissector_handle_t handle = nullptr;
  static guint16 bound_port = 0;
  if (!variant) {
    return;
  }
  if (!handle) {
    handle = create_dissector_handle(dissect_upper_tester, proto_upper_tester);
    dissector_add_for_decode_as(kUdpPorts, handle);
  } else if (bound_port != 0) {
    its::give_back_uint_key(kUdpPorts, bound_port, handle);
    bound_port = 0;
  }
  const unsigned port = variant->port == Port::kPreference ? port_pref : kDefaultPort;
  if (port != 0 && port <= kLargestPort) {
    its::take_uint_key(kUdpPorts, port, handle);
    bound_port = static_cast<guint16>(port);
  }
}

}  // namespace its::upper_tester
