/* A test-only plug-in that prints, at hand-off, every field that the protocols named in the
 * environment variable ITS_FIELD_PROBE (comma-separated filter names) registered, in
 * registration order, with their value texts. `tshark -G fields` cannot serve: it lists a
 * filter name only once, under whichever protocol registered it first, and the host's own
 * ITS dissector already registers many "cam.*" names.
 *
 * Lines on stdout, tab-separated:
 *   PROBE-F  label  abbrev  type  display  mask  description
 *   PROBE-V  abbrev  value  text            (value texts of 32-bit and 64-bit fields)
 *   PROBE-P  filter name  field count       (after a protocol's fields; -1 when unknown)
 *
 * With ITS_SUBTREE_PROBE set to a filter-name prefix ("cam."), a post-dissector prints, for
 * every item of a dissected tree whose filter name starts with it and that opened a subtree,
 * the subtree's index, which no output of the host shows (run tshark with -V):
 *   PROBE-T  frame number  abbrev  type  subtree index  description
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <epan/packet.h>
#include <epan/proto.h>
#include <ws_symbol_export.h>
#include <ws_version.h>

#include "common/host_compat.h"

WS_DLL_PUBLIC_DEF const char plugin_version[] = "0.0.1";
WS_DLL_PUBLIC_DEF const int plugin_want_major = WIRESHARK_VERSION_MAJOR;
WS_DLL_PUBLIC_DEF const int plugin_want_minor = WIRESHARK_VERSION_MINOR;
WS_DLL_PUBLIC void plugin_register(void);
ITS_PLUGIN_DESCRIBED_AS_DISSECTOR

static const char *display_text(const header_field_info *hf)
{
    static char bits[16];
    if (hf->type == FT_BOOLEAN) {
        snprintf(bits, sizeof bits, "%d", hf->display);
        return bits;
    }
    return proto_field_display_to_string(hf->display & FIELD_DISPLAY_E_MASK);
}

static void print_values(const header_field_info *hf)
{
    /* A frame number's strings name the kind of link (FRAMENUM_TYPE), not value texts. */
    if (hf->strings == NULL || hf->type == FT_BOOLEAN || hf->type == FT_FRAMENUM) {
        return;
    }
    if (hf->display & BASE_VAL64_STRING) {
        for (const val64_string *v = (const val64_string *)hf->strings; v->strptr != NULL; v++) {
            printf("PROBE-V\t%s\t%" G_GUINT64_FORMAT "\t%s\n", hf->abbrev, v->value, v->strptr);
        }
        return;
    }
    if (hf->display & (BASE_RANGE_STRING | BASE_EXT_STRING | BASE_CUSTOM)) {
        printf("PROBE-V\t%s\tunsupported\t\n", hf->abbrev);
        return;
    }
    for (const value_string *v = (const value_string *)hf->strings; v->strptr != NULL; v++) {
        if (hf->type == FT_INT8 || hf->type == FT_INT16 || hf->type == FT_INT24 || hf->type == FT_INT32) {
            printf("PROBE-V\t%s\t%d\t%s\n", hf->abbrev, (gint32)v->value, v->strptr);
        } else {
            printf("PROBE-V\t%s\t%u\t%s\n", hf->abbrev, v->value, v->strptr);
        }
    }
}

static void print_protocol(const char *filter_name)
{
    const int proto = proto_get_id_by_filter_name(filter_name);
    int count = -1;
    if (proto != -1) {
        void *cookie = NULL;
        count = 0;
        for (header_field_info *hf = proto_get_first_protocol_field(proto, &cookie); hf != NULL;
             hf = proto_get_next_protocol_field(proto, &cookie)) {
            printf("PROBE-F\t%s\t%s\t%s\t%s\t0x%" G_GINT64_MODIFIER "x\t%s\n", hf->name, hf->abbrev,
                   ftype_name(hf->type), display_text(hf), hf->bitmask, hf->blurb ? hf->blurb : "");
            print_values(hf);
            count++;
        }
    }
    printf("PROBE-P\t%s\t%d\n", filter_name, count);
}

static void probe_fields(void)
{
    const char *wanted = getenv("ITS_FIELD_PROBE");
    if (wanted == NULL) {
        return;
    }
    gchar **names = g_strsplit(wanted, ",", -1);
    for (gchar **n = names; *n != NULL; n++) {
        print_protocol(*n);
    }
    g_strfreev(names);
    fflush(stdout);
}

struct subtree_walk {
    const char *prefix;
    guint32 frame;
};

static void print_subtrees(proto_node *node, gpointer data)
{
    const struct subtree_walk *walk = (const struct subtree_walk *)data;
    const field_info *fi = PNODE_FINFO(node);
    if (fi != NULL && fi->tree_type >= 0 && g_str_has_prefix(fi->hfinfo->abbrev, walk->prefix)) {
        printf("PROBE-T\t%u\t%s\t%s\t%d\t%s\n", walk->frame, fi->hfinfo->abbrev, ftype_name(fi->hfinfo->type),
               fi->tree_type, fi->hfinfo->blurb ? fi->hfinfo->blurb : "");
    }
    proto_tree_children_foreach(node, print_subtrees, data);
}

static int probe_subtrees(tvbuff_t *tvb _U_, packet_info *pinfo, proto_tree *tree, void *data _U_)
{
    struct subtree_walk walk = {getenv("ITS_SUBTREE_PROBE"), pinfo->num};
    if (walk.prefix != NULL && tree != NULL) {
        proto_tree_children_foreach(tree, print_subtrees, &walk);
    }
    return 0;
}

static void register_subtree_probe(void)
{
    if (getenv("ITS_SUBTREE_PROBE") == NULL) {
        return;
    }
    const int proto = proto_register_protocol("ITS subtree probe", "itssubtreeprobe", "itssubtreeprobe");
    register_postdissector(create_dissector_handle(probe_subtrees, proto));
}

void plugin_register(void)
{
    static proto_plugin plugin;
    plugin.register_protoinfo = register_subtree_probe;
    plugin.register_handoff = probe_fields;
    proto_register_plugin(&plugin);
}
