/* Unaligned PER routines for the generated decoders (C) and the message frame (C++), in place of
 * the host's routines of the same name without "its_": each adds the same items with the same
 * texts, hidden ones included, and raises the same exceptions, at a fraction of the cost. What
 * a routine does not cover it hands to the host's routine. A build with ITS_HOST_PER hands
 * every call over, as the reference the plug-ins are compared against. The generated decoders
 * call them under the host's names (message-template.c.in); what our routines share in C++ is
 * in per_internals.h. */
#pragma once

#include <epan/packet.h>

#include "common/host_compat.h"

#ifdef __cplusplus
extern "C" {
#endif

#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

guint32 its_dissect_per_sequence(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *parent_tree,
                                 int hf_index, gint ett_index, const per_sequence_t *sequence);
guint32 its_dissect_per_sequence_eag(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                     const per_sequence_t *sequence);
guint32 its_dissect_per_boolean(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                its_host_bool *bool_val);
guint32 its_dissect_per_constrained_integer(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                            int hf_index, guint32 min, guint32 max, guint32 *value,
                                            gboolean has_extension);

guint32 its_dissect_per_enumerated(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                   guint32 root_num, guint32 *value, gboolean has_extension, guint32 ext_num,
                                   guint32 *value_map);
guint32 its_dissect_per_choice(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                               gint ett_index, const per_choice_t *choice, gint *value);
guint32 its_dissect_per_IA5String(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index,
                                  int min_len, int max_len, gboolean has_extension ITS_PER_IA5STRING_VALUE_PARAMETER);
guint32 its_dissect_per_constrained_sequence_of(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx,
                                                proto_tree *parent_tree, int hf_index, gint ett_index,
                                                const per_sequence_t *seq, int min_len, int max_len,
                                                gboolean has_extension);

#ifdef __cplusplus
}
#endif
