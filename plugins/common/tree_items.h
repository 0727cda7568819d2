// What the host does with the items a dissector adds, so that work whose only result the host
// would throw away can be left out.
//
// The host keeps an item's text only in a tree that is shown (the detail view, tshark -V and
// -T fields); a filter or packet-list pass gets a reduced tree that holds just the fields its
// filter refers to and returns the parent for every other item.
#pragma once

#include <epan/proto.h>

namespace its {

// Whether the texts of items added to `tree` are kept (and so worth formatting).
inline bool shows_text(proto_tree *tree) { return tree != nullptr && PTREE_DATA(tree)->visible; }

// Whether every item of protocol `proto` that is added to `tree` is dropped by the host: the
// tree is reduced, `tree` is itself an item (items at the root are always kept) and no filter,
// column or tap refers to the protocol or any of its fields.
inline bool drops_items_of(proto_tree *tree, int proto) {
  return tree != nullptr && !PTREE_DATA(tree)->visible && PTREE_FINFO(tree) != nullptr &&
         !proto_field_is_referenced(tree, proto);
}

}  // namespace its
