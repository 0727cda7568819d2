/* Every place where the suite relies on what the host keeps to itself, in one place: its private
 * headers, the fields of its tree nodes and items, the packet's list of data sources. Used where
 * no public call does the job (mostly to write an item's text in one copy instead of through the
 * host's format passes); each routine is named for the host behaviour it relies on.
 *
 * Checked against 4.0.17 (Debian 12), 4.4.19 (Debian 13) and 4.6.9 (Debian testing), which
 * declare and lay out what is used here alike but where a version check says otherwise; 4.2
 * compiles from the same checks but was not run. What differs in the public API between those
 * releases is in host_compat.h. Shared by C and C++. */
#ifndef ITS_HOST_INTERNALS_H
#define ITS_HOST_INTERNALS_H

#include "common/host_compat.h"

#include <epan/packet.h>
#include <epan/prefs.h>
#include <epan/proto.h>

/* ---------------------------------------------------------------- the tree and its items */

/* Whether the host keeps the texts of items added to `tree`: in a shown tree (the detail view,
 * tshark -V and -T fields), not in the invisible one of a filter or packet-list pass. */
static inline bool its_host_keeps_texts(proto_tree *tree) { return PTREE_DATA(tree)->visible; }

/* Whether the host keeps the items of a field in an invisible tree rather than faking them: a
 * filter refers to the field, or (4.2 on) tshark -T fields prints it. */
static inline bool its_host_keeps_field(const header_field_info *hfi) {
#if ITS_HOST_AT_LEAST(4, 2)
  return hfi->ref_type == HF_REF_TYPE_DIRECT || hfi->ref_type == HF_REF_TYPE_PRINT;
#else
  return hfi->ref_type == HF_REF_TYPE_DIRECT;
#endif
}

/* Whether the host fakes an item added to `tree` that nothing refers to: in an invisible tree,
 * up to 4.4 only under an item (the items at the root are always kept), and the faked item is
 * the parent; from 4.6 on everywhere, and the faked item is a node of its own without a field
 * (whose subtree the next items go into, faked as well). */
static inline bool its_host_fakes_items_under(proto_tree *tree) {
#if ITS_HOST_AT_LEAST(4, 6)
  return !PTREE_DATA(tree)->visible;
#else
  return !PTREE_DATA(tree)->visible && PTREE_FINFO(tree) != NULL;
#endif
}
#define ITS_HOST_FAKED_ITEM_IS_THE_PARENT (!ITS_HOST_AT_LEAST(4, 6))

/* Counts `items` items against the host's limit of items in a tree (gui.max_tree_items) as its
 * proto_tree_add_item counts them, where all of them fit below it; returns false, counting nothing, where
 * they do not (the host's calls then add them, and raise at the limit). */
static inline bool its_host_count_items_below_limit(proto_tree *tree, guint32 items) {
  tree_data_t *data = PTREE_DATA(tree);
  if (items > prefs.gui_max_tree_items - MIN(data->count, prefs.gui_max_tree_items)) {
    return false;
  }
  data->count += items;
  return true;
}

/* Whether the host really added `item` (a field_info of its own) rather than handing back a
 * faked item of 4.6 or nothing. */
static inline bool its_host_item_added(proto_item *item) { return PITEM_FINFO(item) != NULL; }

/* The field the host added `item` of; the item was really added. */
static inline const header_field_info *its_host_item_field(proto_item *item) { return PITEM_FINFO(item)->hfinfo; }

/* The subtree type the host gave `item` (-1 for none); the item was really added. */
static inline gint its_host_item_subtree(proto_node *item) { return PNODE_FINFO(item)->tree_type; }

/* The item's text as the host keeps it, NULL until one is set; the item was really added. */
static inline item_label_t *its_host_item_label(proto_item *item) { return PITEM_FINFO(item)->rep; }

/* A label for the text of `item` in the packet's pool, which the host frees with the packet. */
static inline item_label_t *its_host_new_item_label(proto_item *item) {
  return wmem_new(PNODE_POOL(item), item_label_t);
}

/* Makes `label` the text of `item`: the host only reads an item's label (proto_item_fill_label,
 * the -V and PDML outputs) and frees it with the packet's pool, never on its own. */
static inline void its_host_set_item_label(proto_item *item, item_label_t *label) { PITEM_FINFO(item)->rep = label; }

/* Marks `item` as read big-endian, as the host's proto_tree_add_item(..., ENC_BIG_ENDIAN) does. */
static inline void its_host_mark_big_endian(proto_item *item) { FI_SET_FLAG(PITEM_FINFO(item), FI_BIG_ENDIAN); }

/* The last item added to `tree`, or NULL. */
static inline proto_node *its_host_last_item(proto_tree *tree) { return tree->last_child; }

/* The item added to `tree` right after `item`, the first one for NULL; NULL where there is none. */
static inline proto_node *its_host_item_after(proto_tree *tree, proto_node *item) {
  return item != NULL ? item->next : tree->first_child;
}

/* ---------------------------------------------------------------- the packet's data sources */

/* The packet's list of data sources (pinfo->data_src), which add_new_data_source appends to,
 * newest last. */
static inline GSList *its_host_data_sources(packet_info *pinfo) { return pinfo->data_src; }

/* add_new_data_source(pinfo, source, name) handed the list of data sources from its last node
 * `last` on, so that the append takes one step instead of a walk over every data source of the
 * packet; the list is the same. */
static inline void its_host_append_data_source_at(packet_info *pinfo, GSList *last, tvbuff_t *source,
                                                  const char *name) {
  GSList *head = pinfo->data_src;
  pinfo->data_src = last;
  add_new_data_source(pinfo, source, name);
  pinfo->data_src = head;
}

/* ---------------------------------------------------------------- the private headers */

#ifdef __cplusplus

#include <epan/prefs-int.h>
#include <epan/stats_tree_priv.h>

namespace its::host {

/* The current value of a boolean preference found with prefs_find_preference (another
 * protocol's: the public call reads only unsigned ones, and not in 4.6). */
inline bool preference_bool(pref_t *pref) { return prefs_get_bool_value(pref, pref_current) != 0; }

/* Whether a statistics tree of the name is registered: every message plug-in carries the
 * routine that registers the message statistics, and the first one registers it. */
inline bool statistics_tree_registered(const char *abbreviation) {
  return stats_tree_get_cfg_by_abbr(abbreviation) != nullptr;
}

/* Sets the average node `id` of `st` to show `value` as the average, minimum and maximum of
 * `count` samples; the host's calls only add samples. */
inline void set_average_node(stats_tree *st, int id, int count, float value) {
  auto *node = static_cast<stat_node *>(g_ptr_array_index(st->parents, id));
  node->counter = count;
  node->total.float_total = static_cast<double>(value) * count;
  node->minvalue.float_min = value;
  node->maxvalue.float_max = value;
}

}  // namespace its::host

#endif

#endif /* ITS_HOST_INTERNALS_H */
