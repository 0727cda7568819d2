/* The named bits of the BIT STRING types, for the generated decoders (C); written in C++. */
#pragma once

#include <epan/packet.h>

#ifdef __cplusplus
extern "C" {
#endif

#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

/* dissect_per_bit_string, then one item per named bit in the subtree `ett_bits` (the bit
 * string type's own) of the bit-string item. named_bits[i] is the field of bit i (NULL for an
 * unnamed bit), num_named_bits the number of entries. */
guint32 its_dissect_per_named_bit_string(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                         int hf_index, int min_len, int max_len, gboolean has_extension,
                                         int *const *named_bits, gint num_named_bits, gint ett_bits);

#ifdef __cplusplus
}
#endif
