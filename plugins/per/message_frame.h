// The frame of the PER message plug-ins (CAM, SARV, MAP, SPAT): registration of the protocol,
// its generated fields and subtrees and its port preference; the hand-off that binds the entry
// into the transport's port table; and the entry that decodes one PDU in unaligned PER and,
// while a statistic listens on the message tap, queues the message's record there (decoding
// the PDU then also without a tree).
//
// Each plug-in defines one MessagePlugin with its names, default port, routines and generated
// module, and forwards its registration, hand-off and entry to the functions below.
#pragma once

#include <epan/expert.h>
#include <epan/packet.h>

#include "per/message_module.h"

namespace its::per {

// The transport's port table that every message plug-in binds into.
inline constexpr const char *kPortTable = "kest.dport";

struct MessageNames {
  const char *protocol_name;
  const char *short_name;   // also the protocol column's text
  const char *filter_name;  // also the registered dissector name and the field prefix
};

struct MessagePlugin {
  constexpr MessagePlugin(const MessageNames &names_, unsigned default_port_, dissector_t entry_,
                          void (*handoff_)(), const its_message_module &module_)
      : names(names_), entry(entry_), handoff(handoff_), module(module_), port(default_port_) {}

  const MessageNames names;
  const dissector_t entry;
  void (*const handoff)();
  const its_message_module &module;

  // Written by the host (registration, preferences) and by the hand-off.
  int proto = -1;
  guint port;  // the "kest.dport" preference
  bool handed_off = false;
  dissector_handle_t handle = nullptr;
  guint16 bound_port = 0;  // the key under which `handle` is in the port table; 0 = none
  int tap = -1;            // the message tap, shared by every message plug-in
  expert_field *unknown_version = nullptr;  // "<filter name>.expert.unknown_version"
};

void register_message(MessagePlugin &plugin);
void hand_off_message(MessagePlugin &plugin);
int dissect_message(const MessagePlugin &plugin, tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree);

}  // namespace its::per
