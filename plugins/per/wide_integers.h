/* Constrained INTEGERs wider than 32 bits, for the generated decoders (C). */
#pragma once

#include <epan/packet.h>

#ifdef __cplusplus
extern "C" {
#endif

#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

/* dissect_per_constrained_integer_64b, with the same items and results. The host's routine
 * reads such a value bit by bit; a non-extensible unaligned value whose range is a power of
 * two, on captured bytes, is read here at once. */
guint32 its_dissect_per_constrained_integer_64b(tvbuff_t *tvb, guint32 offset, asn1_ctx_t *actx, proto_tree *tree,
                                                int hf_index, guint64 min, guint64 max, guint64 *value,
                                                gboolean has_extension);

#ifdef __cplusplus
}
#endif
