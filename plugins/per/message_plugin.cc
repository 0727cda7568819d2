// The registration of a message plug-in: one source built once per message. The build names
// the plug-in: CAM on transport port 2001, SARV on 2002, MAP on 6002 and SPAT on 6001, each
// linked with the decoders generated from its own ASN.1 modules.
//
// Defined by the build: ITS_MESSAGE_PROTO (the filter name as a bare word: cam, sarv, map,
// spat), ITS_MESSAGE_NAME (protocol and short name) and ITS_MESSAGE_PORT (default port).
#include "common/plugin_frame.h"
#include "exports/exports.h"
#include "per/message_frame.h"

#define ITS_PASTE(a, b) a##b
#define ITS_ROUTINE(prefix, proto) ITS_PASTE(prefix, proto)
#define ITS_TEXT(proto) ITS_TEXT_OF(proto)
#define ITS_TEXT_OF(proto) #proto

// The host names a plug-in's routines after its protocol in backtraces and in the plug-in list.
#define proto_register_message ITS_ROUTINE(proto_register_, ITS_MESSAGE_PROTO)
#define proto_reg_handoff_message ITS_ROUTINE(proto_reg_handoff_, ITS_MESSAGE_PROTO)
#define dissect_message_pdu ITS_ROUTINE(dissect_, ITS_MESSAGE_PROTO)

namespace {

void proto_register_message();
void proto_reg_handoff_message();
int dissect_message_pdu(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data);

its::per::MessagePlugin message({ITS_MESSAGE_NAME, ITS_MESSAGE_NAME, ITS_TEXT(ITS_MESSAGE_PROTO)}, ITS_MESSAGE_PORT,
                                dissect_message_pdu, proto_reg_handoff_message, its_generated_message_module);

void proto_register_message() { its::per::register_message(message); }

void proto_reg_handoff_message() { its::per::hand_off_message(message); }

int dissect_message_pdu(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  return its::per::dissect_message(message, tvb, pinfo, tree);
}

}  // namespace

ITS_PLUGIN_FRAME_WITH_TAPS(ITS_PLUGIN_VERSION, proto_register_message, proto_reg_handoff_message,
                           its::exports::register_message_statistics)
