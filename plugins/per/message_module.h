/* The tables that the ASN.1 compiler generates for one message plug-in, as the message frame
 * sees them. Each plug-in links exactly one generated module, which defines
 * its_generated_message_module (hidden inside that plug-in). Shared by C (the generated
 * decoders) and C++ (the frame). */
#pragma once

#include <epan/packet.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host's ASN.1 headers declare C functions without saying so to C++. */
#include <epan/asn1.h>
#include <epan/dissectors/packet-per.h>

typedef struct its_message_module {
  hf_register_info *fields; /* the PDU field first */
  int field_count;
  gint *const *subtrees; /* the protocol item's first, then the PDU types', then the others */
  int subtree_count;
  gint *protocol_subtree;
  /* The PDU type that the entry decodes. */
  int *pdu_field;
  gint *pdu_subtree;
  const per_sequence_t *pdu_sequence;
} its_message_module;

extern const its_message_module its_generated_message_module;

#ifdef __cplusplus
}
#endif
