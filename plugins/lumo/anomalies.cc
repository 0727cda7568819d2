/*
 * Registers warnings about questionable header values under proto_lumo and raises them for the
 * header dissectors. Most of the functions test the value themselves, so a caller can pass what it
 * read without checking it; note_payload_long raises unconditionally and leaves the comparison to
 * its caller. register_anomaly_experts has to run after proto_lumo is registered and before the
 * first warning is raised.
 */
#include "anomalies.h"

#include <epan/expert.h>

#include "common/host_compat.h"
#include "lumo.h"

namespace {

expert_field ei_reserved_not_zero = EI_INIT;
expert_field ei_lifetime_zero = EI_INIT;
expert_field ei_hop_limit_above_maximum = EI_INIT;
expert_field ei_unknown_next_header = EI_INIT;
expert_field ei_unknown_header_type = EI_INIT;
expert_field ei_unknown_header_subtype = EI_INIT;
expert_field ei_payload_long = EI_INIT;

}  // namespace

// The array is static because the host keeps pointers into it after registration.
void register_anomaly_experts() {
  static ei_register_info ei[] = {
      {&ei_reserved_not_zero,
       {"lumo.expert.reserved_not_zero", PI_PROTOCOL, PI_WARN, "Reserved field is not zero", EXPFILL}},
      {&ei_lifetime_zero, {"lumo.expert.lifetime_zero", PI_PROTOCOL, PI_WARN, "Lifetime is zero", EXPFILL}},
      {&ei_hop_limit_above_maximum,
       {"lumo.expert.hop_limit_above_maximum", PI_PROTOCOL, PI_WARN,
        "Router Hop Limit is above the Maximum Hop Limit", EXPFILL}},
      {&ei_unknown_next_header,
       {"lumo.expert.unknown_next_header", PI_PROTOCOL, PI_WARN, "Unknown Next Header", EXPFILL}},
      {&ei_unknown_header_type,
       {"lumo.expert.unknown_header_type", PI_PROTOCOL, PI_WARN, "Unknown Header Type", EXPFILL}},
      {&ei_unknown_header_subtype,
       {"lumo.expert.unknown_header_subtype", PI_PROTOCOL, PI_WARN, "Unknown Header Subtype", EXPFILL}},
      {&ei_payload_long,
       {"lumo.expert.payload_long", PI_MALFORMED, PI_WARN, "Payload is longer than expected", EXPFILL}},
  };
  expert_register_field_array(expert_register_protocol(proto_lumo), ei, array_length(ei));
}

void note_reserved_not_zero(packet_info *pinfo, proto_item *item, std::uint32_t value) {
  if (value != 0) expert_add_info(pinfo, item, &ei_reserved_not_zero);
}

void note_lifetime_zero(packet_info *pinfo, proto_item *item, std::uint8_t lifetime) {
  // Only the upper six bits decide: 0x03 shifts to 0 and is reported, 0x04 shifts to 1 and is not.
  if ((lifetime >> 2) == 0) expert_add_info(pinfo, item, &ei_lifetime_zero);
}

void note_hop_limit_above_maximum(packet_info *pinfo, proto_item *item, unsigned hop_limit, unsigned maximum) {
  // Equal limits raise nothing: 10 against a maximum of 10 passes, 11 is reported.
  if (hop_limit <= maximum) return;
  // The text carries both limits, while the filter name stays the registered one.
  expert_add_info_format(pinfo, item, &ei_hop_limit_above_maximum,
                         "Router Hop Limit %u is above the Maximum Hop Limit %u", hop_limit, maximum);
}

void note_unknown_next_header(packet_info *pinfo, proto_item *item, unsigned value, const char *known) {
  // The null text marks the value as unknown; the number only goes into the message, so the caller
  // has to look it up in the matching table.
  if (known == nullptr) expert_add_info_format(pinfo, item, &ei_unknown_next_header, "Unknown Next Header %u", value);
}

void note_unknown_header_type(packet_info *pinfo, proto_item *item, unsigned value, const char *known) {
  if (known == nullptr) expert_add_info_format(pinfo, item, &ei_unknown_header_type, "Unknown Header Type %u", value);
}

void note_unknown_header_subtype(packet_info *pinfo, proto_item *item, unsigned value, const char *known) {
  if (known == nullptr) {
    expert_add_info_format(pinfo, item, &ei_unknown_header_subtype, "Unknown Header Subtype %u", value);
  }
}

void note_payload_long(packet_info *pinfo, proto_item *item, int present) {
  expert_add_info_format(pinfo, item, &ei_payload_long, "Payload is longer than expected (actual length: %d bytes)",
                         present);
}
