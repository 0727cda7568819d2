// Upper Tester protocol, legacy build: the current build's tables with the legacy differences,
// a fixed UDP port and indications that show their messages as bytes only.
#include "common/plugin_frame.h"
#include "tolk/upper_tester.h"

namespace {

using namespace its::upper_tester;

// Set Pt Activation has no type byte; its length and payload share the container's name.
int hf_pt_activation_length = -1;
int hf_pt_activation_payload = -1;

const FieldSpec added[] = {
    {&hf_pt_activation_length, "Length", ".set_pt_activation", FT_UINT8, BASE_DEC, nullptr, 0},
    {&hf_pt_activation_payload, "Payload", ".set_pt_activation", FT_BYTES, BASE_NONE, nullptr, 0},
};

int *const dropped[] = {
    &hf[kPtActivationType],    &hf[kPtActivationLength],  &hf[kPtActivationPayload],   &hf[kSarvTriggerI],
    &hf[kMapIndication],       &hf[kMapIndicationLength], &hf[kMapIndicationPayload],  &hf[kSpatIndication],
    &hf[kSpatIndicationLength], &hf[kSpatIndicationPayload],
};

const FieldType legacy_types[] = {
    {&hf[kDeltaLatitude], FT_UINT32},   {&hf[kDeltaLongitude], FT_UINT32}, {&hf[kDeltaElevation], FT_UINT8},
    {&hf[kSpeedVariation], FT_UINT16},  {&hf[kYawRate], FT_UINT16},         {&hf[kSarvDetectionTime], FT_INT64},
    {&hf[kGnLatitude], FT_UINT32},      {&hf[kGnLongitude], FT_UINT32},
};

const CommandText texts[] = {{0x12, "Sarv Event"}, {0x13, "Sarv Event Result"}};

const std::uint8_t commands_dropped[] = {0xa2, 0xa3};

const Step pt_activation_steps[] = {tail8(&hf_pt_activation_length, &hf_pt_activation_payload, 1)};

// Bits 0x02 and 0x01 of the trigger's flags are not decoded.
const Step sarv_trigger_steps[] = {
    flags(&hf[kSarvTriggerFlags], 1),
    bit(&hf[kSarvTriggerV], 0x80),
    bit(&hf[kSarvTriggerR], 0x40),
    bit(&hf[kSarvTriggerK], 0x04),
    value(&hf[kSarvDetectionTime], 2, 6),
    value(&hf[kSarvValidityDuration], 8, 3),
    value(&hf[kSarvRepetitionDuration], 11, 3),
    value(&hf[kSarvInfoQuality], 14, 1),
    value(&hf[kSarvCause], 15, 1),
    value(&hf[kSarvSubCause], 16, 1),
    value(&hf[kSarvRelevanceDistance], 17, 1),
    value(&hf[kSarvRelevanceTrafficDirection], 18, 1),
    value(&hf[kSarvTransmissionInterval], 19, 2),
    value(&hf[kSarvRepetitionInterval], 21, 2),
    tail8(&hf[kSarvAlacarteLength], &hf[kSarvAlacarte], 23),
};

// The topologically scoped trigger carries no lifetime.
const Step geo_tsb_steps[] = {
    value(&hf[kGnNbHops], 1, 1), value(&hf[kGnTrafficClass], 2, 1),
    optional_tail16(&hf[kGnPayloadLength], &hf[kGnPayload], 3)};

const Layout pt_activation = layout(&hf[kSetPtActivation], kToEnd, pt_activation_steps);
const Layout sarv_trigger = layout(&hf[kSarvTrigger], kToEnd, sarv_trigger_steps);
const Layout geo_tsb = layout(&hf[kGeoTsb], kToEnd, geo_tsb_steps);

const CommandLayout layouts[] = {{0x3c, &pt_activation}, {0x10, &sarv_trigger}, {0x54, &geo_tsb}};

const Variant veka = {"VEKA", "veka", "VEKA command", Port::kFixed, IndicationPayloads::kBytesOnly,
                      legacy_types, dropped, added, texts, commands_dropped, layouts};

void proto_register_veka() { register_protocol(veka); }

void proto_reg_handoff_veka() { hand_off(); }

}  // namespace

ITS_PLUGIN_FRAME(ITS_PLUGIN_VERSION, proto_register_veka, proto_reg_handoff_veka)
