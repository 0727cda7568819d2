// The intersection messages: one source built twice. The build names the plug-in (MAP on
// transport port 6002, decoding MAP-PDU; SPAT on 6001, decoding SPAT-PDU); both builds
// compile the same modules and register the same fields and subtrees.
//
// Defined by the build: ITS_INTERSECTION_PROTO (the filter name as a bare word: map, spat),
// ITS_INTERSECTION_NAME (protocol and short name) and ITS_INTERSECTION_PORT (default port).
#include "asn1/message_frame.h"
#include "common/plugin_frame.h"

#define ITS_PASTE(a, b) a##b
#define ITS_ROUTINE(prefix, proto) ITS_PASTE(prefix, proto)
#define ITS_TEXT(proto) ITS_TEXT_OF(proto)
#define ITS_TEXT_OF(proto) #proto

#define proto_register_intersection ITS_ROUTINE(proto_register_, ITS_INTERSECTION_PROTO)
#define proto_reg_handoff_intersection ITS_ROUTINE(proto_reg_handoff_, ITS_INTERSECTION_PROTO)
#define dissect_intersection ITS_ROUTINE(dissect_, ITS_INTERSECTION_PROTO)

namespace {

void proto_register_intersection();
void proto_reg_handoff_intersection();
int dissect_intersection(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data);

its::asn1::MessagePlugin intersection({ITS_INTERSECTION_NAME, ITS_INTERSECTION_NAME, ITS_TEXT(ITS_INTERSECTION_PROTO)},
                                      ITS_INTERSECTION_PORT, dissect_intersection, proto_reg_handoff_intersection,
                                      its_generated_message_module);

void proto_register_intersection() { its::asn1::register_message(intersection); }

void proto_reg_handoff_intersection() { its::asn1::hand_off_message(intersection); }

int dissect_intersection(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/) {
  return its::asn1::dissect_message(intersection, tvb, pinfo, tree);
}

}  // namespace

ITS_PLUGIN_FRAME_WITH_TAPS(ITS_PLUGIN_VERSION, proto_register_intersection, proto_reg_handoff_intersection,
                           its::asn1::register_message_statistics)
