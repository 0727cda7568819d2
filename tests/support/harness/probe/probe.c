/* A tiny plug-in for the harness's own tests. It tells, through the columns, whether the
 * host called it with a tree and in which pass, and offers a field, an expert item and the
 * two ways a packet can go wrong. Bound to UDP ports:
 *   40000  normal: Protocol "PRB", Info "tree" or "no tree" (+ " visited" when re-dissected)
 *   40001  fails an assertion (the host aborts, since the harness sets WIRESHARK_ABORT_ON_DISSECTOR_BUG)
 *   40002  reads past the end of the packet (bounds exception: malformed)
 */
#include <epan/packet.h>
#include <epan/expert.h>
#include <ws_symbol_export.h>
#include <ws_version.h>

#include "common/host_compat.h"

WS_DLL_PUBLIC_DEF const char plugin_version[] = "0.0.1";
WS_DLL_PUBLIC_DEF const int plugin_want_major = WIRESHARK_VERSION_MAJOR;
WS_DLL_PUBLIC_DEF const int plugin_want_minor = WIRESHARK_VERSION_MINOR;
WS_DLL_PUBLIC void plugin_register(void);
ITS_PLUGIN_DESCRIBED_AS_DISSECTOR

static int proto_itsprobe = -1;
static int hf_itsprobe_angle = -1;
static int hf_itsprobe_text = -1;
static gint ett_itsprobe = -1;
static expert_field ei_itsprobe_note = EI_INIT;

static int dissect_itsprobe_normal(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree)
{
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "PRB");
    col_clear(pinfo->cinfo, COL_INFO);
    col_add_fstr(pinfo->cinfo, COL_INFO, "%s%s", tree ? "tree" : "no tree",
                 PINFO_FD_VISITED(pinfo) ? " visited" : "");

    proto_item *ti = proto_tree_add_item(tree, proto_itsprobe, tvb, 0, -1, ENC_NA);
    proto_tree *sub = proto_item_add_subtree(ti, ett_itsprobe);
    guint32 raw = tvb_get_ntohs(tvb, 0);
    proto_tree_add_uint_format_value(sub, hf_itsprobe_angle, tvb, 0, 2, raw, "%u.%u\xc2\xb0", raw / 10, raw % 10);
    proto_tree_add_item(sub, hf_itsprobe_text, tvb, 2, tvb_reported_length_remaining(tvb, 2), ENC_UTF_8);
    expert_add_info(pinfo, ti, &ei_itsprobe_note);
    return tvb_captured_length(tvb);
}

static int dissect_itsprobe_overrun(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree)
{
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "PRB");
    proto_tree_add_item(tree, proto_itsprobe, tvb, 0, -1, ENC_NA);
    return (int)tvb_get_ntohl(tvb, tvb_captured_length(tvb));
}

/* One handle for all ports: a table refuses two handles of one protocol. */
static int dissect_itsprobe(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data _U_)
{
    switch (pinfo->match_uint) {
    case 40001:
        DISSECTOR_ASSERT_NOT_REACHED();
        return 0;
    case 40002:
        return dissect_itsprobe_overrun(tvb, pinfo, tree);
    default:
        return dissect_itsprobe_normal(tvb, pinfo, tree);
    }
}

static void proto_register_itsprobe(void)
{
    static hf_register_info hf[] = {
        { &hf_itsprobe_angle, { "Angle", "itsprobe.angle", FT_UINT16, BASE_DEC, NULL, 0x0, "Tenths of a degree", HFILL } },
        { &hf_itsprobe_text, { "Text", "itsprobe.text", FT_STRING, BASE_NONE, NULL, 0x0, NULL, HFILL } },
    };
    static gint *ett[] = { &ett_itsprobe };
    static ei_register_info ei[] = {
        { &ei_itsprobe_note, { "itsprobe.note", PI_PROTOCOL, PI_WARN, "Probe was here", EXPFILL } },
    };
    proto_itsprobe = proto_register_protocol("Harness Probe", "PROBE", "itsprobe");
    proto_register_field_array(proto_itsprobe, hf, array_length(hf));
    proto_register_subtree_array(ett, array_length(ett));
    expert_register_field_array(expert_register_protocol(proto_itsprobe), ei, array_length(ei));
}

static void proto_reg_handoff_itsprobe(void)
{
    dissector_handle_t handle = create_dissector_handle(dissect_itsprobe, proto_itsprobe);
    dissector_add_uint_range_with_preference("udp.port", "40000-40002", handle);
}

void plugin_register(void)
{
    static proto_plugin plugin;
    plugin.register_protoinfo = proto_register_itsprobe;
    plugin.register_handoff = proto_reg_handoff_itsprobe;
    proto_register_plugin(&plugin);
}
