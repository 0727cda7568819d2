// Upper Tester protocol: the test system's commands to a station under test and the station's
// results and event indications, one message a UDP datagram, selected by its first byte.
//
// One code base serves both builds of the protocol. The messages are data: a table of field
// records (label, filter tail, type, display, values, mask), a command table and a layout per
// command (the container and the steps that decode the message body). A build is a Variant:
// its names, its port rule, and the changes it makes to those tables.
#pragma once

#include <epan/packet.h>

#include <cstddef>
#include <cstdint>

namespace its::upper_tester {

// ------------------------------------------------------------------ message layouts

enum class Op : std::uint8_t {
  kValue,           // `field` over `width` bytes at `offset`
  kFlags,           // `field` over the byte at `offset`, with the flags subtree for the kBit steps after it
  kBit,             // `field` over the flags byte, added only when `mask` is set in it
  kTail8,           // one-byte length `field` at `offset`, then `payload` over that many bytes unless 0
  kTail16,          // the same with a two-byte length
  kOptionalTail16,  // kTail16, only when the datagram extends to `offset`
  kIndication,      // kTail16 whose payload is handed on under `key` in the transport port table, else
                    // to the dissector registered as `message`
};

struct Step {
  Op op;
  int *field;
  unsigned offset;
  unsigned width;
  unsigned mask;
  int *payload;
  unsigned key;
  const char *message;
};

constexpr Step value(int *field, unsigned offset, unsigned width) {
  return {Op::kValue, field, offset, width, 0, nullptr, 0, nullptr};
}
constexpr Step flags(int *field, unsigned offset) { return {Op::kFlags, field, offset, 1, 0, nullptr, 0, nullptr}; }
constexpr Step bit(int *field, unsigned mask) { return {Op::kBit, field, 0, 0, mask, nullptr, 0, nullptr}; }
constexpr Step tail8(int *length, int *payload, unsigned offset) {
  return {Op::kTail8, length, offset, 1, 0, payload, 0, nullptr};
}
constexpr Step tail16(int *length, int *payload, unsigned offset) {
  return {Op::kTail16, length, offset, 2, 0, payload, 0, nullptr};
}
constexpr Step optional_tail16(int *length, int *payload, unsigned offset) {
  return {Op::kOptionalTail16, length, offset, 2, 0, payload, 0, nullptr};
}
// `message` (may be null): the dissector the payload goes to when no one takes `key`.
constexpr Step indication(int *length, int *payload, unsigned key, const char *message = nullptr) {
  return {Op::kIndication, length, 1, 2, 0, payload, key, message};
}

constexpr int kToEnd = -1;

// The container item spans `span` bytes, or the rest of the datagram (kToEnd). A result
// carries its result code at byte 1.
struct Layout {
  int *container;
  int span;
  const Step *steps;
  std::size_t step_count;
  bool result;
};

template <std::size_t N>
constexpr Layout layout(int *container, int span, const Step (&steps)[N]) {
  return {container, span, steps, N, false};
}
constexpr Layout layout(int *container, int span) { return {container, span, nullptr, 0, false}; }
template <std::size_t N>
constexpr Layout result_layout(int *container, int span, const Step (&steps)[N]) {
  return {container, span, steps, N, true};
}

struct Command {
  std::uint8_t code;
  const char *text;
  const Layout *layout;
};

// ------------------------------------------------------------------ fields

// One field record without the protocol's filter name: the filter name is the build's prefix
// followed by `tail` (the command field's tail is empty).
struct FieldSpec {
  int *index;
  const char *label;
  const char *tail;
  ftenum type;
  int display;
  const void *strings;
  std::uint64_t mask;
};

struct FieldType {  // a field that a build registers with another type
  int *index;
  ftenum type;
};

struct CommandText {  // a command that a build names differently
  std::uint8_t code;
  const char *text;
};

struct CommandLayout {  // a command that a build decodes with a layout of its own
  std::uint8_t code;
  const Layout *layout;
};

template <typename T>
struct Span {
  const T *items = nullptr;
  std::size_t count = 0;
  constexpr Span() = default;
  template <std::size_t N>
  constexpr Span(const T (&a)[N]) : items(a), count(N) {}
  constexpr const T *begin() const { return items; }
  constexpr const T *end() const { return items + count; }
};

// The current build's tables; a variant lists only what it changes.
Span<FieldSpec> base_fields();
Span<Command> base_commands();
const value_string *result_code_texts();

// Byte 1 of a result: its code, of which kResultFailed says the command failed.
constexpr unsigned kResultCodeOffset = 1;
constexpr std::uint8_t kResultFailed = 0;

// Whether the UDP port is a "port" preference or the protocol listens on kDefaultPort only.
enum class Port { kPreference, kFixed };
// Whether indications hand their messages to the transport port table or show them as bytes.
enum class IndicationPayloads { kHandedOn, kBytesOnly };

struct Variant {
  const char *name;        // protocol short name
  const char *filter;      // protocol filter name, dissector name and first part of every field name
  const char *table_name;  // UI name of the "<filter>.command" table
  Port port;
  IndicationPayloads indication_payloads;
  Span<FieldType> field_types;
  Span<int *> fields_dropped;
  Span<FieldSpec> fields_added;
  Span<CommandText> command_texts;
  Span<std::uint8_t> commands_dropped;
  Span<CommandLayout> command_layouts;
};

constexpr unsigned kDefaultPort = 12345;

void register_protocol(const Variant &variant);
void hand_off();

// The build's command of `code`; a code without a layout is not one of them.
const Command &command_of(std::uint8_t code);

// The fields of the current build, in registration order. hf[] holds their indices.
enum Field : unsigned {
  kCommand,
  // station control
  kInitialize, kInitializeHashedId8, kInitializeResult, kInitializeResultCode,
  kChangePosition, kDeltaLatitude, kDeltaLongitude, kDeltaElevation,
  kChangePositionResult, kChangePositionResultCode,
  kChangePseudonym, kChangePseudonymResult, kChangePseudonymResultCode,
  kCamTriggerResult, kCamTriggerResultCode,
  // vehicle state, one value
  kChangeCurvature, kCurvature, kChangeSpeed, kSpeedVariation, kChangeHeading, kHeadingDirection,
  kSetDriveDirection, kDriveDirection, kChangeYawRate, kYawRate, kSetStationType, kStationType,
  kSetVehicleRole, kVehicleRole, kSetEmbarkationStatus, kEmbarkationStatus,
  kSetDangerousGoods, kDangerousGoods, kSetDangerousGoodsExt, kDangerousGoodsExt,
  // vehicle state, flags
  kSetAccelerationControlStatus, kAccelerationFlags, kAccelerationB, kAccelerationG, kAccelerationE,
  kAccelerationC, kAccelerationA, kAccelerationCc, kAccelerationL,
  kSetExteriorLightsStatus, kLightsFlags, kLightsLb, kLightsHb, kLightsLt, kLightsRt, kLightsD, kLightsR,
  kLightsF, kLightsP,
  kSetLightBarSiren, kLightBarSirenFlags, kLightBarSirenLb, kLightBarSirenS,
  kSetPtActivation, kPtActivationType, kPtActivationLength, kPtActivationPayload,
  // SARV values shared by several messages
  kSarvStationId, kSarvSequenceNumber, kSarvDetectionTime, kSarvValidityDuration, kSarvRepetitionDuration,
  kSarvInfoQuality, kSarvCause, kSarvSubCause, kSarvRelevanceDistance, kSarvRelevanceTrafficDirection,
  kSarvTransmissionInterval, kSarvRepetitionInterval, kSarvAlacarteLength, kSarvAlacarte,
  // SARV messages
  kSarvTrigger, kSarvTriggerFlags, kSarvTriggerV, kSarvTriggerR, kSarvTriggerK, kSarvTriggerI,
  kSarvEvent, kSarvEventFlags, kSarvEventV, kSarvEventS, kSarvEventD, kSarvEventT, kSarvEventC,
  kSarvEventK, kSarvEventI, kSarvEventX,
  kSarvTriggerResult, kSarvTriggerResultCode, kSarvEventResult, kSarvEventResultCode,
  kTerminateSarvEvent, kTerminateSarvEventResult, kTerminateSarvEventResultCode,
  // GeoNetworking triggers
  kGnAddress, kGnShape, kGnLifetime, kGnTrafficClass, kGnReserved, kGnLatitude, kGnLongitude,
  kGnDistanceA, kGnDistanceB, kGnAngle, kGnPayloadLength, kGnPayload, kGnNbHops, kGnDstAddress,
  kGeoUnicast, kGeoBroadcast, kGeoAnycast, kGeoShb, kGeoTsb,
  kGnTriggerResult, kGnTriggerResultCode,
  // MAP and SPAT triggers
  kMapSpatTrigger, kMapSpatTriggerEvent, kMapSpatTriggerResult, kMapSpatResultCode, kMapSpatResultCount,
  // event indications
  kCamIndication, kCamIndicationLength, kCamIndicationPayload,
  kSarvIndication, kSarvIndicationLength, kSarvIndicationPayload,
  kMapIndication, kMapIndicationLength, kMapIndicationPayload,
  kSpatIndication, kSpatIndicationLength, kSpatIndicationPayload,
  kGnIndication, kGnIndicationLength, kGnIndicationPayload,
  kFieldCount
};

extern int hf[kFieldCount];

}  // namespace its::upper_tester
