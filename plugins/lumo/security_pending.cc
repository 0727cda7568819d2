// Placeholder until the security envelope lands.
#include "lumo.h"
__attribute__((weak)) void register_security_fields() {}
__attribute__((weak)) unsigned dissect_secured_packet(tvbuff_t *, packet_info *, proto_tree *, unsigned offset) {
  return offset;
}
