// Upper Tester protocol, current build: every command of the protocol, the UDP port as a
// preference, and indications that hand their messages to the message plug-ins.
#include "common/plugin_frame.h"
#include "tolk/upper_tester.h"

namespace {

using namespace its::upper_tester;

const Variant tolk = {"TOLK", "tolk", "ITS VEKA command", Port::kPreference, IndicationPayloads::kHandedOn,
                      {}, {}, {}, {}, {}, {}};

void proto_register_tolk() { register_protocol(tolk); }

void proto_reg_handoff_tolk() { hand_off(); }

}  // namespace

ITS_PLUGIN_FRAME(ITS_PLUGIN_VERSION, proto_register_tolk, proto_reg_handoff_tolk)
