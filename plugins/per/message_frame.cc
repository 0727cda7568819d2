#include "per/message_frame.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <epan/prefs.h>
#include <epan/exceptions.h>
#include <epan/tap.h>

#include "per/named_bits.h"
#include "per/per_internals.h"
#include "common/its_taps.h"
#include "common/table_keys.h"

namespace its::per {

namespace {

constexpr guint kLargestPort = 0xffff;

void bind_port(MessagePlugin &plugin) {
  // A value that cannot be a transport port binds nothing, as 0 does; otherwise the key
  // added and the one removed at the next hand-off would differ.
  if (plugin.port == 0 || plugin.port > kLargestPort) {
    plugin.bound_port = 0;
    return;
  }
  its::take_uint_key(kPortTable, plugin.port, plugin.handle);
  plugin.bound_port = static_cast<guint16>(plugin.port);
}

// The record the message's decode fills in for the statistics, or nullptr when none listens.
its_message_record *message_record(const MessagePlugin &plugin, packet_info *pinfo) {
  if (!have_tap_listener(plugin.tap)) {
    return nullptr;
  }
  its_message_record *record = wmem_new0(pinfo->pool, its_message_record);
  record->kind = plugin.names.short_name;
  return record;
}

// The header's protocol version and message ID are one byte each in unaligned PER, the
// station ID the four bytes after them: read straight from there, the columns need no decode.
constexpr gint kStationIdOffset = 2;
constexpr gint kStationIdLength = 4;
constexpr char kStationIdLabel[] = " StationID: ";

void write_columns(const MessagePlugin &plugin, tvbuff_t *tvb, packet_info *pinfo) {
  col_set_str(pinfo->cinfo, COL_PROTOCOL, plugin.names.short_name);
  if (tvb_bytes_exist(tvb, kStationIdOffset, kStationIdLength)) {
    // Put together in place: the host's format pass costs more than the rest of the columns.
    // Short name (a few letters, cut at kNameRoom), label, up to ten digits and the end.
    constexpr std::size_t kNameRoom = 16;
    char text[kNameRoom + sizeof kStationIdLabel + 10];
    const std::size_t name_length = std::min(std::strlen(plugin.names.short_name), kNameRoom);
    char *p = std::copy_n(plugin.names.short_name, name_length, text);
    p = std::copy_n(kStationIdLabel, sizeof kStationIdLabel - 1, p);
    p = std::to_chars(p, text + sizeof text - 1, tvb_get_ntohl(tvb, kStationIdOffset)).ptr;
    *p = '\0';
    col_add_str(pinfo->cinfo, COL_INFO, text);
  } else {
    col_set_str(pinfo->cinfo, COL_INFO, plugin.names.short_name);
  }
}

// The protocol versions the message modules decode: 1 ("currentVersion" of the common
// dictionary) and 2, the version of the messages' current releases, which use the same
// dictionary and encode alike.
constexpr guint8 kFirstKnownVersion = 1;
constexpr guint8 kLastKnownVersion = 2;

// The expert info of a message of another protocol version, which the modules may decode
// wrongly. The host keeps pointers to the registration and its names for the whole run.
void register_unknown_version(MessagePlugin &plugin) {
  plugin.unknown_version = g_new(expert_field, 1);
  *plugin.unknown_version = EI_INIT;
  const char *name = g_strdup_printf("%s.expert.unknown_version", plugin.names.filter_name);
  auto *info = new ei_register_info{
      plugin.unknown_version,
      {name, PI_PROTOCOL, PI_NOTE, "Protocol version not known to this dissector", EXPFILL}};
  expert_register_field_array(expert_register_protocol(plugin.proto), info, 1);
}

// The header's protocol version is the message's first byte in unaligned PER.
void note_protocol_version(const MessagePlugin &plugin, tvbuff_t *tvb, packet_info *pinfo, proto_item *item) {
  if (!tvb_bytes_exist(tvb, 0, 1)) return;
  const guint8 version = tvb_get_guint8(tvb, 0);
  if (version >= kFirstKnownVersion && version <= kLastKnownVersion) return;
  expert_add_info_format(pinfo, item, plugin.unknown_version,
                         "Protocol version %u not known to this dissector (it decodes versions %u and %u)", version,
                         kFirstKnownVersion, kLastKnownVersion);
}

}  // namespace

void register_message(MessagePlugin &plugin) {
  const MessageNames &names = plugin.names;
  plugin.proto = proto_register_protocol(names.protocol_name, names.short_name, names.filter_name);
  register_dissector(names.filter_name, plugin.entry, plugin.proto);
  proto_register_field_array(plugin.proto, plugin.module.fields, plugin.module.field_count);
  proto_register_subtree_array(plugin.module.subtrees, plugin.module.subtree_count);
  plugin.tap = register_tap(ITS_MESSAGE_TAP);
  register_unknown_version(plugin);
  module_t *prefs = prefs_register_protocol(plugin.proto, plugin.handoff);
  prefs_register_uint_preference(prefs, "kest.dport", "KEST destination port", "KEST destination port", 10,
                                 &plugin.port);
}

void hand_off_message(MessagePlugin &plugin) {
  // Installed without the transport plug-in there is no port table; the plug-in then only
  // stays reachable by its registered name.
  dissector_table_t table = find_dissector_table(kPortTable);
  if (!plugin.handed_off) {
    plugin.handle = create_dissector_handle(plugin.entry, plugin.proto);
    if (table != nullptr && dissector_table_supports_decode_as(table)) {
      dissector_add_for_decode_as(kPortTable, plugin.handle);
    }
    plugin.handed_off = true;
  } else if (plugin.bound_port != 0) {
    // The port goes back to the plug-in bound there before; one that another message plug-in
    // has taken over in the meantime keeps that binding.
    if (table != nullptr) {
      its::give_back_uint_key(kPortTable, plugin.bound_port, plugin.handle);
    }
    plugin.bound_port = 0;
  }
  if (table != nullptr) {
    bind_port(plugin);
  }
}

int dissect_message(const MessagePlugin &plugin, tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree) {
  write_columns(plugin, tvb, pinfo);
  its_message_record *record = message_record(plugin, pinfo);
  // Queued before the decode, which fills it in: a message counts whatever its decode
  // reaches, also when a read past the data ends the packet's dissection.
  if (record != nullptr) {
    tap_queue_packet(plugin.tap, pinfo, record);
  }
  // A message cut short by the capture is decoded in every pass, so that the read past the
  // captured data marks the packet list as it marks the details; whole messages need no
  // decode for the columns.
  const bool cut_by_capture = tvb_captured_length(tvb) < tvb_reported_length(tvb);
  if (tree != nullptr || record != nullptr || cut_by_capture) {
    proto_item *item = proto_tree_add_item(tree, plugin.proto, tvb, 0, -1, ENC_NA);
    proto_tree *message_tree = proto_item_add_subtree(item, *plugin.module.protocol_subtree);
    asn1_ctx_t ctx;
    asn1_ctx_init(&ctx, ASN1_ENC_PER, FALSE, pinfo);
    ctx.private_data = record != nullptr ? &record->values : nullptr;
    // The PER routines read the message's bytes through a pointer while it is decoded.
    const its::per::MessageBytes outer = its::per::enter_message(tvb);
    volatile int end_bit = 0;
    TRY {
      end_bit = static_cast<int>(its_dissect_per_sequence(tvb, 0, &ctx, message_tree, *plugin.module.pdu_field,
                                                     *plugin.module.pdu_subtree, plugin.module.pdu_sequence));
    }
    FINALLY {
      its::per::leave_message(outer);
    }
    ENDTRY;
    // The host reads a short fixed-size octet string past the end of the data as zero bits
    // instead of raising; a PDU that ends beyond the data is marked as any other read there is.
    tvb_ensure_bytes_exist(tvb, 0, (end_bit + 7) / 8);
    note_protocol_version(plugin, tvb, pinfo, item);
    if (record != nullptr) {
      record->complete = TRUE;
    }
  } else {
    // Without a tree the expert info still reaches the expert tap.
    note_protocol_version(plugin, tvb, pinfo, nullptr);
  }
  return static_cast<int>(tvb_captured_length(tvb));
}

}  // namespace its::per
