// What the PER routine probes share: a decode run as a message's decode runs it, and the
// registration of a probe whose preference "<abbrev>.ours" picks the suite's routine.
#pragma once

#include <epan/exceptions.h>
#include <epan/packet.h>
#include <epan/prefs.h>

#include "per/per_internals.h"

namespace its::test {

// Runs `decode` (which returns the bit where it ended) over `bits` as a message's decode does,
// the routines reading the bits through a pointer meanwhile, and adds to `tree` where it ended
// (`hf_end`) or the exception it raised (`hf_exception`).
template <typename Decode>
void add_decode_outcome(tvbuff_t *bits, proto_tree *tree, int hf_end, int hf_exception, Decode decode) {
  const its::per::MessageBytes outer = its::per::enter_message(bits);
  TRY { proto_tree_add_uint(tree, hf_end, bits, 0, 0, decode()); }
  CATCH_ALL { proto_tree_add_uint(tree, hf_exception, bits, 0, 0, static_cast<guint32>(EXCEPT_CODE)); }
  ENDTRY;
  its::per::leave_message(outer);
}

// Registers the probe `name` with its fields and subtrees, and its preference "<abbrev>.ours"
// in `ours`; returns the protocol.
inline int register_probe(const char *name, const char *abbrev, hf_register_info *fields, int field_count,
                          gint *const *subtrees, int subtree_count, its_host_bool *ours) {
  const int proto = proto_register_protocol(name, abbrev, abbrev);
  proto_register_field_array(proto, fields, field_count);
  proto_register_subtree_array(subtrees, subtree_count);
  module_t *prefs = prefs_register_protocol(proto, nullptr);
  prefs_register_bool_preference(prefs, "ours", "Decode with the suite's routine", "", ours);
  return proto;
}

}  // namespace its::test
