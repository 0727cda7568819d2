// Cooperative awareness message: the CAM PDU on transport port 2001.
#include "asn1/message_frame.h"
#include "common/plugin_frame.h"

namespace {

// Ties the shared message code in its::asn1 to CAM: one static object holds the names, port and
// callbacks, and the registration, hand-off and dissection functions each pass it on.
void proto_register_cam();
void proto_reg_handoff_cam();
int dissect_cam(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data);

// Needs the declarations above: it takes two of the functions by name, while their bodies refer
// back to this object.
its::asn1::MessagePlugin cam({"CAM", "CAM", "cam"}, 2001, dissect_cam, proto_reg_handoff_cam,
                             its_generated_message_module);

void proto_register_cam() { its::asn1::register_message(cam); }

void proto_reg_handoff_cam() { its::asn1::hand_off_message(cam); }

int dissect_cam(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  return its::asn1::dissect_message(cam, tvb, pinfo, tree);
}

}  // namespace

// Stays in this source file because the two functions it names have internal linkage.
ITS_PLUGIN_FRAME_WITH_TAPS(ITS_PLUGIN_VERSION, proto_register_cam, proto_reg_handoff_cam,
                           its::asn1::register_message_statistics)
