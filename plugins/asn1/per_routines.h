/* Unaligned PER routines for the generated decoders (C) and the message frame (C++), in place of
 * the host's routines of the same name without "its_": each adds the same items with the same
 * texts, hidden ones included, and raises the same exceptions, at a fraction of the cost. What
 * a routine does not cover it hands to the host's routine. A build with ITS_HOST_PER hands
 * every call over, as the reference the plug-ins are compared against. */
#pragma once

#include <epan/packet.h>

#ifdef __cplusplus
extern "C" {
#endif

#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

guint32 its_dissect_per_sequence(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *parent_tree,
                                 int hf_index, gint ett_index, const per_sequence_t *sequence);
guint32 its_dissect_per_constrained_integer(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                            int hf_index, guint32 min, guint32 max, guint32 *value,
                                            gboolean has_extension);

guint32 its_dissect_per_enumerated(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                   guint32 root_num, guint32 *value, gboolean has_extension, guint32 ext_num,
                                   guint32 *value_map);
guint32 its_dissect_per_choice(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                               gint ett_index, const per_choice_t *choice, gint *value);
guint32 its_dissect_per_IA5String(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                  int min_len, int max_len, gboolean has_extension);
guint32 its_dissect_per_constrained_sequence_of(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                proto_tree *parent_tree, int hf_index, gint ett_index,
                                                const per_sequence_t *seq, int min_len, int max_len,
                                                gboolean has_extension);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace its::asn1 {
// Whether the routines here decode in place of the host's for this context.
bool per_routines_apply(const asn1_ctx_t *actx);
// The number of bits of a constrained whole number of `range` values (0: all 2^32).
guint32 constrained_bits(guint32 range);
// The hidden item of an internal whole number of `bits` bits at `offset` (a length, an index)
// with the host's field `field`, as the host's routines add it; nothing without a tree.
void add_hidden_whole_number(proto_tree *tree, int field, tvbuff_t *tvb, guint32 offset, guint32 bits,
                             guint32 value);
}  // namespace its::asn1
#endif
