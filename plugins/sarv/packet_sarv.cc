// Decentralized environmental notification message: the SARV PDU on transport port 2002.
#include "asn1/message_frame.h"
#include "common/plugin_frame.h"

namespace {

// Declared ahead because the plug-in object takes the dissector and the hand-off routine as
// arguments, while their bodies in turn use that object.
void proto_register_sarv();
void proto_reg_handoff_sarv();
int dissect_sarv(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data);

its::asn1::MessagePlugin sarv({"SARV", "SARV", "sarv"}, 2002, dissect_sarv, proto_reg_handoff_sarv,
                              its_generated_message_module);

void proto_register_sarv() { its::asn1::register_message(sarv); }

void proto_reg_handoff_sarv() { its::asn1::hand_off_message(sarv); }

// The host's callback signature has no place for the plug-in object, so this wrapper supplies it
// and returns the shared decoder's result unchanged.
int dissect_sarv(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  return its::asn1::dissect_message(sarv, tvb, pinfo, tree);
}

}  // namespace

ITS_PLUGIN_FRAME_WITH_TAPS(ITS_PLUGIN_VERSION, proto_register_sarv, proto_reg_handoff_sarv,
                           its::asn1::register_message_statistics)
