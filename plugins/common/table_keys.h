// Taking over a key of a host dissector table for as long as a preference names it, and
// giving it back when the preference moves on.
//
// The host keeps two handles per key: the one bound first (the entry's initial value) and
// the one in use. Taking over an existing entry changes only the one in use, so giving the
// key back restores whatever was bound there before.
#pragma once

#include <epan/packet.h>

namespace its {

// Binds `handle` under `key`. A key without an entry gets one of its own, with `handle` as
// its first binding.
inline void take_uint_key(const char *table_name, guint32 key, dissector_handle_t handle) {
  dissector_table_t table = find_dissector_table(table_name);
  if (dissector_get_uint_handle(table, key) != nullptr ||
      dissector_get_default_uint_handle(table_name, key) != nullptr) {
    dissector_change_uint(table_name, key, handle);
  } else {
    dissector_add_uint(table_name, key, handle);
  }
}

// Withdraws `handle` from `key`: what was bound there before comes back, or the key is left
// unbound when `handle` was its first binding. A key that another dissector took over in
// the meantime stays as it is.
inline void give_back_uint_key(const char *table_name, guint32 key, dissector_handle_t handle) {
  dissector_table_t table = find_dissector_table(table_name);
  if (dissector_get_uint_handle(table, key) != handle) {
    return;
  }
  dissector_handle_t earlier = dissector_get_default_uint_handle(table_name, key);
  if (earlier != nullptr && earlier != handle) {
    dissector_reset_uint(table_name, key);
  } else {
    dissector_delete_uint(table_name, key, handle);
  }
}

}  // namespace its
