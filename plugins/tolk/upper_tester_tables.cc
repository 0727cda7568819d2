// The current build's field records, value texts, command table and message layouts.
#include "upper_tester.h"

#include "common/station_types.h"

namespace its::upper_tester {

// Holds the tables that describe the messages of the current build. A command code leads to a
// Layout, the Layout names a container field and an array of Steps, and the Steps point to slots
// of hf[]; the field records fill in how the value of a slot is typed, labelled and filtered. The
// records and the steps meet only through hf[], so the slots need their indices from registration
// before a datagram is decoded with these layouts. Offsets count from the command byte at 0, so
// message bodies start at byte 1. Other files reach the tables through the three accessors at the
// end.
int hf[kFieldCount];

namespace {

// Shared by the records that code() builds. A value_string list ends at the null text, not at the
// value 0, so {0, "Failed"} is an ordinary entry and the order of the two does not matter. The
// last element must stay in this and the other lists, or a lookup of an unlisted value runs past
// the array.
const value_string result_texts[] = {{1, "Succeed"}, {0, "Failed"}, {0, nullptr}};

const value_string drive_direction_texts[] = {
    {0, "Forward"}, {1, "Backward"}, {2, "Unavailable"}, {0, nullptr},
};

// The roles have no gaps from 0 to 7. A byte of 8 or more has no text and is shown as its number,
// because number() adds BASE_SPECIAL_VALS.
const value_string vehicle_role_texts[] = {
    {0, "default"}, {1, "publicTransport"}, {2, "specialTransport"}, {3, "dangerousGoods"},
    {4, "roadWork"}, {5, "rescue"},         {6, "emergency"},        {7, "safetyCar"},
    {0, nullptr},
};

// True is 255 here, not 1. A byte of 1 matches neither entry and is displayed as plain 1.
const value_string embarkation_texts[] = {{0, "False"}, {255, "True"}, {0, nullptr}};

// The byte is a class, not a distance: 3 means less than 500 m. Both the Sarv Trigger and the Sarv
// Update use this list through one shared field.
const value_string relevance_distance_texts[] = {
    {0, "less than 50 m"},    {1, "less than 100 m"}, {2, "less than 200 m"}, {3, "less than 500 m"},
    {4, "less than 1 000 m"}, {5, "less than 5 km"},  {6, "less than 10 km"}, {7, "greater than 10 km"},
    {0, nullptr},
};

const value_string traffic_direction_texts[] = {
    {0, "all traffic directions"}, {1, "upstream traffic"}, {2, "downstream traffic"}, {3, "opposite traffic"},
    {0, nullptr},
};

// The values are consecutive from 0, so 19 is the last one with a text. The extended goods field
// does not use this list and shows its byte as a number.
const value_string dangerous_goods_texts[] = {
    {0, "explosives1"},
    {1, "explosives2"},
    {2, "explosives3"},
    {3, "explosives4"},
    {4, "explosives5"},
    {5, "explosives6"},
    {6, "flammableGases"},
    {7, "nonFlammableGases"},
    {8, "toxicGases"},
    {9, "flammableLiquids"},
    {10, "flammableSolids"},
    {11, "substancesLiableToSpontaneousCombustion"},
    {12, "substancesEmittingFlammableGasesUponContactWithWater"},
    {13, "oxidizingSubstances"},
    {14, "organicPeroxides"},
    {15, "toxicSubstances"},
    {16, "infectiousSubstances"},
    {17, "radioactiveMaterial"},
    {18, "gcorrosiveSubstances"},
    {19, "miscellaneousDangerousSubstances"},
    {0, nullptr},
};

// The shape changes only the text shown. The steps for an area message read both distances and the
// angle at the same offsets for a circle, a rectangle or an ellipse.
const value_string area_shape_texts[] = {{0, "Circle"}, {1, "Rectangle"}, {2, "Ellipse"}, {0, nullptr}};

// Texts for the single data byte of the MAP/SPaT trigger. The same byte selects between the two
// message kinds, so there is no separate command for each.
const value_string intersection_event_texts[] = {
    {0, "Generate a SPAT message"},
    {1, "Generate a MAP message with new content"},
    {2, "Force MAP repetition < 10s"},
    {3, "Force MAP repetition > 10s"},
    {0, nullptr},
};

// Record helpers: a container, a plain value, a value with texts, a bit of a flags byte.
constexpr FieldSpec container(Field f, const char *label, const char *tail) {
  // FT_NONE has no value of its own: the item marks a range of bytes and serves as the parent of
  // what is decoded inside it. A filter can therefore test only whether it is present. The address
  // of an hf[] slot is a constant even though its content is set later, which lets these helpers
  // be constexpr.
  return {&hf[f], label, tail, FT_NONE, BASE_NONE, nullptr, 0};
}
// A value that its table does not list is shown as the plain number, not as "Unknown (n)".
constexpr FieldSpec number(Field f, const char *label, const char *tail, ftenum type, int display = BASE_DEC,
                           const value_string *texts = nullptr) {
  // BASE_SPECIAL_VALS is joined to the base only when there are texts, as it qualifies a lookup in
  // them. With a vehicle role of 5 the item reads "rescue"; with 9 it reads 9. The mask of 0 means
  // that the value is taken whole.
  return {&hf[f], label, tail, type, texts ? display | BASE_SPECIAL_VALS : display, texts, 0};
}
// Gives result code fields the same label, width, base and texts, so a result differs from another
// only by its slot and its filter tail.
constexpr FieldSpec code(Field f, const char *tail) { return number(f, "Code", tail, FT_UINT8, BASE_HEX, result_texts); }
constexpr FieldSpec bytes(Field f, const char *label, const char *tail) {
  // The record sets no length. How many bytes the item covers comes from the step that uses the
  // field: a fixed width, as for the 8-byte address, or the length field in front of a payload.
  return {&hf[f], label, tail, FT_BYTES, BASE_NONE, nullptr, 0};
}
// The mask makes Wireshark pick the bit out of the whole flags byte and shift it down, so 0x40 in
// a byte of 0xc0 is shown as 1. The bit() step for the same field repeats the mask to decide
// whether the item is added at all. The two masks have to agree: otherwise the step would test one
// bit and the item would show another.
constexpr FieldSpec flag_bit(Field f, const char *label, const char *tail, std::uint8_t mask) {
  return {&hf[f], label, tail, FT_UINT8, BASE_HEX, nullptr, mask};
}

// A tail is appended to the filter prefix of the build, so the empty tail of kCommand gives the
// prefix itself. Tails are what users type in display filters, and a changed tail breaks their
// saved filters. Types must suit the widths in the steps: FT_UINT24 goes with 3 bytes, while the
// detection time keeps 6 bytes in an FT_UINT64. Fields such as the SARV station ID have one record
// and are reused at different offsets by several messages. Each record names its slot, so its
// position in the list does not choose the slot.
const FieldSpec fields[] = {
    number(kCommand, "Command", "", FT_UINT8, BASE_HEX),

    container(kInitialize, "VekaInitialise", ".initialize"),
    number(kInitializeHashedId8, "HashedId8", ".initialize.hashedid8", FT_UINT64, BASE_HEX),
    container(kInitializeResult, "VekaInitialiseResult", ".initialize.result"),
    code(kInitializeResultCode, ".initialize.result.code"),
    container(kChangePosition, "VekaChangePosition", ".change_position"),
    number(kDeltaLatitude, "Delta Latitude", ".change_position.delta_latitude", FT_INT32),
    number(kDeltaLongitude, "Delta Longitude", ".change_position.delta_longitude", FT_INT32),
    number(kDeltaElevation, "Delta Elevation", ".change_position.delta_elevation", FT_INT8),
    number(kChangePositionResult, "VekaChangePositionResult", ".change_position.result", FT_UINT16, BASE_HEX),
    code(kChangePositionResultCode, ".change_position.result.code"),
    container(kChangePseudonym, "VekaChangePseudonym", ".change_pseudonym"),
    number(kChangePseudonymResult, "VekaChangePseudonymResult", ".change_pseudonym.result", FT_UINT16, BASE_HEX),
    code(kChangePseudonymResultCode, ".change_pseudonym.result.code"),
    container(kCamTriggerResult, "VekaCamTriggerResult", ".cam.trigger.result"),
    code(kCamTriggerResultCode, ".cam.trigger.result.code"),

    container(kChangeCurvature, "VekaChangeCurvature", ".change_curvature"),
    number(kCurvature, "Curvature", ".curvature", FT_INT16),
    container(kChangeSpeed, "VekaChangeSpeed", ".change_speed"),
    number(kSpeedVariation, "SpeedVariation", ".speed_variation", FT_INT16),
    container(kChangeHeading, "VekaChangeHeading", ".change_heading"),
    number(kHeadingDirection, "Direction", ".change_heading.direction", FT_UINT16),
    container(kSetDriveDirection, "SetDriveDirection", ".set_drive_direction"),
    number(kDriveDirection, "Direction", ".set_drive_direction.direction", FT_UINT8, BASE_DEC, drive_direction_texts),
    container(kChangeYawRate, "ChangeYawRate", ".change_yawrate"),
    number(kYawRate, "Yawrate", ".change_yawrate.yawrate", FT_INT16),
    container(kSetStationType, "SetStationType", ".set_station_type"),
    number(kStationType, "StationType", ".set_station_type.station_type", FT_UINT8, BASE_DEC, its::station_type_texts),
    container(kSetVehicleRole, "SetVehicleRole", ".set_vehicle_role"),
    number(kVehicleRole, "VehicleRole", ".set_vehicle_role.vehicle_role", FT_UINT8, BASE_DEC, vehicle_role_texts),
    container(kSetEmbarkationStatus, "SetEmbarkationStatus", ".set_embarkation_status"),
    number(kEmbarkationStatus, "EmbarkationStatus", ".set_embarkation_status.embarkation_status", FT_UINT8, BASE_DEC,
           embarkation_texts),
    container(kSetDangerousGoods, "SetDangerousGoods", ".set_dangerous_goods"),
    number(kDangerousGoods, "DangerousGoods", ".set_dangerous_goods.dangerous_goods", FT_UINT8, BASE_DEC,
           dangerous_goods_texts),
    container(kSetDangerousGoodsExt, "SetDangerousGoodsExtended", ".set_dangerous_goods_ext"),
    number(kDangerousGoodsExt, "DangerousGoodsExtended", ".set_dangerous_goods_ext.dangerousgoods_ext", FT_UINT8),

    container(kSetAccelerationControlStatus, "SetAccelerationControlStatus", ".set_acceleration_control_status"),
    container(kAccelerationFlags, "Flags", ".set_acceleration_control_status.flags"),
    flag_bit(kAccelerationB, "B bit", ".set_acceleration_control_status.flags.bbit", 0x80),
    flag_bit(kAccelerationG, "G bit", ".set_acceleration_control_status.flags.gbit", 0x40),
    flag_bit(kAccelerationE, "E bit", ".set_acceleration_control_status.flags.ebit", 0x20),
    flag_bit(kAccelerationC, "C bit", ".set_acceleration_control_status.flags.cbit", 0x10),
    flag_bit(kAccelerationA, "A bit", ".set_acceleration_control_status.flags.abit", 0x08),
    flag_bit(kAccelerationCc, "CC bit", ".set_acceleration_control_status.flags.ccbit", 0x04),
    flag_bit(kAccelerationL, "L bit", ".set_acceleration_control_status.flags.lbit", 0x02),
    container(kSetExteriorLightsStatus, "SetExteriorLightsStatus", ".hf_set_exterior_lights_status"),
    container(kLightsFlags, "Flags", ".set_exterior_lights_status.flags"),
    flag_bit(kLightsLb, "LB bit", ".set_exterior_lights_status.flags.lbit", 0x80),
    flag_bit(kLightsHb, "HB bit", ".set_exterior_lights_status.flags.hbbit", 0x40),
    flag_bit(kLightsLt, "LT bit", ".set_exterior_lights_status.flags.ltbit", 0x20),
    flag_bit(kLightsRt, "RT bit", ".set_exterior_lights_status.flags.rtbit", 0x10),
    flag_bit(kLightsD, "D bit", ".set_exterior_lights_status.flags.dbit", 0x08),
    flag_bit(kLightsR, "R bit", ".set_exterior_lights_status.flags.rbit", 0x04),
    flag_bit(kLightsF, "LFbit", ".set_exterior_lights_status.flags.fbit", 0x02),
    flag_bit(kLightsP, "P bit", ".set_exterior_lights_status.flags.pbit", 0x01),
    container(kSetLightBarSiren, "SetLightBarSiren", ".hf_set_light_bar_siren"),
    container(kLightBarSirenFlags, "Flags", ".hf_set_light_bar_siren.flags"),
    flag_bit(kLightBarSirenLb, "LB bit", ".hf_set_light_bar_siren.flags.lbbit", 0x80),
    flag_bit(kLightBarSirenS, "S bit", ".hf_set_light_bar_siren.flags.sbit", 0x40),
    container(kSetPtActivation, "SetPtActivation", ".set_pt_activation"),
    number(kPtActivationType, "Type", ".set_pt_activation_type", FT_UINT8),
    number(kPtActivationLength, "Length", ".set_pt_activation_length", FT_UINT8),
    bytes(kPtActivationPayload, "Payload", ".set_pt_activation_payload"),

    number(kSarvStationId, "StationID", ".sarv.station_id", FT_UINT32),
    number(kSarvSequenceNumber, "SequenceNumber", ".sarv.sequence_number", FT_UINT16),
    number(kSarvDetectionTime, "DetctionTime", ".sarv.detection_time", FT_UINT64),
    number(kSarvValidityDuration, "ValidityDuration", ".sarv.validity_duration", FT_UINT24),
    number(kSarvRepetitionDuration, "RepetitionDuration", ".sarv.flags.repetition_duration", FT_UINT24),
    number(kSarvInfoQuality, "InfoQuality", ".sarv.flags.info_quality", FT_UINT8, BASE_HEX),
    number(kSarvCause, "Cause", ".sarv.flags.cause", FT_UINT8),
    number(kSarvSubCause, "SubCause", ".sarv.flags.subcause", FT_UINT8),
    number(kSarvRelevanceDistance, "RelevanceDistance", ".sarv.flags.relevance_distance", FT_UINT8, BASE_DEC,
           relevance_distance_texts),
    number(kSarvRelevanceTrafficDirection, "RelevanceTrafficDirection", ".sarv.flags.relevance_traffic_direction",
           FT_UINT8, BASE_DEC, traffic_direction_texts),
    number(kSarvTransmissionInterval, "TransmissionInterval", ".sarv.flags.transmission_interval", FT_UINT16),
    number(kSarvRepetitionInterval, "RepetitionInterval", ".sarv.flags.repetition_interval", FT_UINT16),
    number(kSarvAlacarteLength, "alacarteLength", ".sarv.flags.alacarte_length", FT_UINT8),
    bytes(kSarvAlacarte, "alacarte", ".sarv.flags.alacarte"),

    container(kSarvTrigger, "VekaSarvTrigger", ".sarv_trigger"),
    number(kSarvTriggerFlags, "Flags", ".sarv_trigger.flags", FT_UINT8, BASE_HEX),
    flag_bit(kSarvTriggerV, "V bit", ".sarv_trigger.flags.vbit", 0x80),
    flag_bit(kSarvTriggerR, "R bit", ".sarv_trigger.flags.rbit", 0x40),
    flag_bit(kSarvTriggerK, "K bit", ".sarv_trigger.flags.kbit", 0x04),
    flag_bit(kSarvTriggerI, "K bit", ".sarv_trigger.flags.ibit", 0x02),
    container(kSarvEvent, "VekaSarvEvent", ".sarv_event"),
    number(kSarvEventFlags, "Flags", ".sarv_event.flags", FT_UINT8, BASE_HEX),
    flag_bit(kSarvEventV, "V bit", ".sarv_event.flags.vbit", 0x80),
    flag_bit(kSarvEventS, "S bit", ".sarv_event.flags.sbit", 0x40),
    flag_bit(kSarvEventD, "D bit", ".sarv_event.flags.dbit", 0x20),
    flag_bit(kSarvEventT, "T bit", ".sarv_event.flags.tbit", 0x10),
    flag_bit(kSarvEventC, "C bit", ".sarv_event.flags.cbit", 0x08),
    flag_bit(kSarvEventK, "K bit", ".sarv_event.flags.kbit", 0x04),
    flag_bit(kSarvEventI, "I bit", ".sarv_event.flags.ibit", 0x02),
    flag_bit(kSarvEventX, "K bit", ".sarv_event.flags.xbit", 0x01),
    container(kSarvTriggerResult, "VekaSarvTriggerResult", ".sarv_trigger.result"),
    code(kSarvTriggerResultCode, ".sarv_trigger.result.code"),
    container(kSarvEventResult, "VekaSarvEventResult", ".sarv_event.result"),
    code(kSarvEventResultCode, ".sarv_event.result.code"),
    container(kTerminateSarvEvent, "VekaTerminateSarvEvent", ".terminate_sarv_event"),
    container(kTerminateSarvEventResult, "VekaTerminateSarvEventResult", ".terminate_sarv_event.result"),
    code(kTerminateSarvEventResultCode, ".terminate_sarv_event.result.code"),

    bytes(kGnAddress, "LumoAddress", ".lumo.geoxxxcast.lumoaddress"),
    number(kGnShape, "Shape", ".lumo.geoxxxcast.shape", FT_UINT8, BASE_DEC, area_shape_texts),
    number(kGnLifetime, "Lifetime", ".lumo.geoxxxcast.lifetime", FT_UINT16),
    number(kGnTrafficClass, "TrafficClass", ".lumo.geoxxxcast.trafficclass", FT_UINT8),
    number(kGnReserved, "Reserved", ".lumo.geoxxxcast.reservedgeobroadcast", FT_UINT24),
    number(kGnLatitude, "Latitude", ".lumo.geoxxxcast.latitude", FT_INT32),
    number(kGnLongitude, "Longitude", ".lumo.geoxxxcast.longitude", FT_INT32),
    number(kGnDistanceA, "DistanceA", ".lumo.geoxxxcast.distanceA", FT_UINT16),
    number(kGnDistanceB, "DistanceB", ".lumo.geoxxxcast.distanceB", FT_UINT16),
    number(kGnAngle, "Angle", ".lumo.geoxxxcast.angle", FT_UINT16),
    number(kGnPayloadLength, "PayloadLength", ".lumo.geoxxxcast.payloadlength", FT_UINT16),
    bytes(kGnPayload, "Payload", ".lumo.geoxxxcast.payload"),
    number(kGnNbHops, "NbHops", ".lumo.geotsb.nbhops", FT_UINT8),
    number(kGnDstAddress, "DstLumoAddr", ".lumo.geounicast.dstlumoaddr", FT_UINT64),
    container(kGeoUnicast, "GenerateGeoUnicast", ".lumo.geounicast"),
    container(kGeoBroadcast, "GenerateGeoBroadcast", ".lumo.geobroadcast"),
    container(kGeoAnycast, "GenerateGeoAnycast", ".lumo.geoanycast"),
    container(kGeoShb, "GenerateGeoShb", ".lumo.geoshb"),
    container(kGeoTsb, "GenerateGeoTsb", ".lumo.geotsb"),
    container(kGnTriggerResult, "VekaLumoTriggerResult", ".lumotrigger_result.result"),
    code(kGnTriggerResultCode, ".lumotrigger_result.result.code"),

    container(kMapSpatTrigger, "VekaMapSpatTrigger ", ".mapspat.trigger"),
    number(kMapSpatTriggerEvent, "Event", ".mapspat.trigger.event", FT_UINT8, BASE_DEC, intersection_event_texts),
    container(kMapSpatTriggerResult, "VekaMapSpatTriggerResult", ".mapspat.trigger_result"),
    code(kMapSpatResultCode, ".mapspat_result.result.code"),
    number(kMapSpatResultCount, "Message Count", ".mapspat_result.result.msgc", FT_UINT8),

    container(kCamIndication, "CAMEventIndication", ".cam_event_indication"),
    number(kCamIndicationLength, "Length", ".cam_event_indication_length", FT_UINT16),
    bytes(kCamIndicationPayload, "Payload", ".cam_event_indication_payload"),
    container(kSarvIndication, "SARVEventIndication", ".sarv_event_indication"),
    number(kSarvIndicationLength, "Length", ".sarv_event_indication_length", FT_UINT16),
    bytes(kSarvIndicationPayload, "Payload", ".sarv_event_indication_payload"),
    container(kMapIndication, "MAPEventIndication", ".map_event_indication"),
    number(kMapIndicationLength, "Length", ".map_event_indication_length", FT_UINT16),
    bytes(kMapIndicationPayload, "Payload", ".map_event_indication_payload"),
    container(kSpatIndication, "SPaTEventIndication", ".spat_event_indication"),
    number(kSpatIndicationLength, "Length", ".spat_event_indication_length", FT_UINT16),
    bytes(kSpatIndicationPayload, "Payload", ".spat_event_indication_payload"),
    container(kGnIndication, "LUMOEventIndication", ".lumo_event_indication"),
    number(kGnIndicationLength, "Length", ".lumo_event_indication.length", FT_UINT16),
    bytes(kGnIndicationPayload, "Payload", ".lumo_event_indication.payload"),
};
// Catches an enumerator added without a record, or a record without an enumerator. It compares
// counts only: a slot listed twice while another is left out still compiles, and the one left out
// never gets an index from this table.
static_assert(sizeof fields / sizeof fields[0] == kFieldCount, "one record a field");

// ------------------------------------------------------------------ layouts

constexpr int *f(Field field) { return &hf[field]; }

// Messages that carry a result code at byte 1 and nothing else.
const Step result_code[][1] = {
    {value(f(kInitializeResultCode), 1, 1)},   {value(f(kChangePositionResultCode), 1, 1)},
    {value(f(kChangePseudonymResultCode), 1, 1)}, {value(f(kCamTriggerResultCode), 1, 1)},
    {value(f(kTerminateSarvEventResultCode), 1, 1)}, {value(f(kGnTriggerResultCode), 1, 1)},
};

// The hashed ID fills bytes 1 to 8, which is why the Initialise container spans 9 bytes with the
// command byte.
const Step initialize_steps[] = {value(f(kInitializeHashedId8), 1, 8)};
// Offsets are written out, not summed up by the decoder, so widening one value means moving those
// after it and the container span. Here 1 + 4 + 4 + 1 gives the span of 10. The three fields are
// signed, as a change of position can go either way.
const Step change_position_steps[] = {
    value(f(kDeltaLatitude), 1, 4), value(f(kDeltaLongitude), 5, 4), value(f(kDeltaElevation), 9, 1)};

// From here to the extended dangerous goods, a message carries one value at byte 1. The width
// matches the type of the field record: two bytes for the 16-bit fields, one for the 8-bit ones.
// Curvature is signed, so a value of 0xfffe reads as -2.
const Step curvature_steps[] = {value(f(kCurvature), 1, 2)};
const Step speed_steps[] = {value(f(kSpeedVariation), 1, 2)};
// Unlike curvature, speed and yaw rate, the heading is registered as unsigned, so 0xfffe reads as
// 65534 and not as -2.
const Step heading_steps[] = {value(f(kHeadingDirection), 1, 2)};
const Step drive_direction_steps[] = {value(f(kDriveDirection), 1, 1)};
const Step yaw_rate_steps[] = {value(f(kYawRate), 1, 2)};
// The texts for this byte come from common/station_types.h, not from a list in this file.
const Step station_type_steps[] = {value(f(kStationType), 1, 1)};
const Step vehicle_role_steps[] = {value(f(kVehicleRole), 1, 1)};
const Step embarkation_steps[] = {value(f(kEmbarkationStatus), 1, 1)};
const Step dangerous_goods_steps[] = {value(f(kDangerousGoods), 1, 1)};
const Step dangerous_goods_ext_steps[] = {value(f(kDangerousGoodsExt), 1, 1)};

// The flags() step has to come first, because the bit() steps after it test its byte and go into
// its subtree. A byte of 0x88 adds the B and A items and leaves out the other five. Bit 0x01 has
// no step, so it adds no item when set.
const Step acceleration_steps[] = {
    flags(f(kAccelerationFlags), 1), bit(f(kAccelerationB), 0x80), bit(f(kAccelerationG), 0x40),
    bit(f(kAccelerationE), 0x20),    bit(f(kAccelerationC), 0x10), bit(f(kAccelerationA), 0x08),
    bit(f(kAccelerationCc), 0x04),   bit(f(kAccelerationL), 0x02),
};
// All eight bits have a step here. A byte of 0xa1 adds LB (0x80), LT (0x20) and P (0x01).
const Step lights_steps[] = {
    flags(f(kLightsFlags), 1), bit(f(kLightsLb), 0x80), bit(f(kLightsHb), 0x40), bit(f(kLightsLt), 0x20),
    bit(f(kLightsRt), 0x10),   bit(f(kLightsD), 0x08),  bit(f(kLightsR), 0x04),  bit(f(kLightsF), 0x02),
    bit(f(kLightsP), 0x01),
};
// Two bits are decoded. The low six have no step, so a byte of 0x3f shows the Flags item with
// nothing below it.
const Step light_bar_siren_steps[] = {
    flags(f(kLightBarSirenFlags), 1), bit(f(kLightBarSirenLb), 0x80), bit(f(kLightBarSirenS), 0x40)};
// The length is at byte 2 and the payload starts at byte 3. A length of 4 covers bytes 3 to 6; a
// length of 0 adds the length item and no payload.
const Step pt_activation_steps[] = {
    value(f(kPtActivationType), 1, 1), tail8(f(kPtActivationLength), f(kPtActivationPayload), 2)};

// The flags do not govern the layout: values stay at their offsets and are decoded whether a bit
// is set or not. The fixed part is contiguous, from the 6-byte detection time at 2 to the
// repetition interval at 21 and 22. The alacarte length follows at 23 and its bytes start at 24,
// so an inserted value moves every later offset.
const Step sarv_trigger_steps[] = {
    flags(f(kSarvTriggerFlags), 1),
    bit(f(kSarvTriggerV), 0x80),
    bit(f(kSarvTriggerR), 0x40),
    bit(f(kSarvTriggerK), 0x04),
    bit(f(kSarvTriggerI), 0x02),
    bit(f(kSarvEventX), 0x01),
    value(f(kSarvDetectionTime), 2, 6),
    value(f(kSarvValidityDuration), 8, 3),
    value(f(kSarvRepetitionDuration), 11, 3),
    value(f(kSarvInfoQuality), 14, 1),
    value(f(kSarvCause), 15, 1),
    value(f(kSarvSubCause), 16, 1),
    value(f(kSarvRelevanceDistance), 17, 1),
    value(f(kSarvRelevanceTrafficDirection), 18, 1),
    value(f(kSarvTransmissionInterval), 19, 2),
    value(f(kSarvRepetitionInterval), 21, 2),
    tail8(f(kSarvAlacarteLength), f(kSarvAlacarte), 23),
};
// Compared with the trigger, a station ID and a sequence number (6 bytes) come before the
// detection time, and the 3-byte repetition duration is absent. That puts the detection time at 8
// instead of 2 and the alacarte length at 23 + 6 - 3 = 26. As in the trigger, the values are
// decoded whatever the flags say.
const Step sarv_event_steps[] = {
    flags(f(kSarvEventFlags), 1),
    bit(f(kSarvEventV), 0x80),
    bit(f(kSarvEventS), 0x40),
    bit(f(kSarvEventD), 0x20),
    bit(f(kSarvEventT), 0x10),
    bit(f(kSarvEventC), 0x08),
    bit(f(kSarvEventK), 0x04),
    bit(f(kSarvEventI), 0x02),
    bit(f(kSarvEventX), 0x01),
    value(f(kSarvStationId), 2, 4),
    value(f(kSarvSequenceNumber), 6, 2),
    value(f(kSarvDetectionTime), 8, 6),
    value(f(kSarvValidityDuration), 14, 3),
    value(f(kSarvInfoQuality), 17, 1),
    value(f(kSarvCause), 18, 1),
    value(f(kSarvSubCause), 19, 1),
    value(f(kSarvRelevanceDistance), 20, 1),
    value(f(kSarvRelevanceTrafficDirection), 21, 1),
    value(f(kSarvTransmissionInterval), 22, 2),
    value(f(kSarvRepetitionInterval), 24, 2),
    tail8(f(kSarvAlacarteLength), f(kSarvAlacarte), 26),
};
// The station ID and sequence number use the same fields as the update and terminate messages, so
// one filter on them finds a trigger's result and the later messages about that event. The code
// moves them to byte 2, and the last ends before byte 8, the container span.
const Step sarv_trigger_result_steps[] = {
    value(f(kSarvTriggerResultCode), 1, 1), value(f(kSarvStationId), 2, 4), value(f(kSarvSequenceNumber), 6, 2)};
const Step sarv_event_result_steps[] = {
    value(f(kSarvEventResultCode), 1, 1), value(f(kSarvStationId), 2, 4), value(f(kSarvSequenceNumber), 6, 2)};
// There is no flags byte or result code in front, so the ID starts at byte 1, one earlier than in
// the update. The sequence number ends the message at 7 bytes.
const Step terminate_sarv_event_steps[] = {value(f(kSarvStationId), 1, 4), value(f(kSarvSequenceNumber), 5, 2)};

// The address takes bytes 1 to 8, the lifetime 9 and 10, the traffic class 11. The payload part is
// optional: a 12-byte datagram ends with the traffic class and gets no length item. When present,
// the length is at 12 and the payload starts at 14.
const Step geo_unicast_steps[] = {
    value(f(kGnAddress), 1, 8), value(f(kGnLifetime), 9, 2), value(f(kGnTrafficClass), 11, 1),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 12)};
// Broadcast and anycast share their layout.
const Step geo_area_steps[] = {
    value(f(kGnShape), 1, 1),      value(f(kGnLifetime), 2, 2),    value(f(kGnTrafficClass), 4, 1),
    value(f(kGnReserved), 5, 3),   value(f(kGnLatitude), 8, 4),    value(f(kGnLongitude), 12, 4),
    value(f(kGnDistanceA), 16, 2), value(f(kGnDistanceB), 18, 2),  value(f(kGnAngle), 20, 2),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 22)};
// The length here is tail16, not the optional form used by the other GeoNetworking triggers, so it
// is read at byte 2 whatever the datagram's size. The payload starts at byte 4.
const Step geo_shb_steps[] = {value(f(kGnTrafficClass), 1, 1), tail16(f(kGnPayloadLength), f(kGnPayload), 2)};
// Takes one byte of hops where the area messages have the shape, then the same lifetime and
// traffic class offsets. The optional length at 5 puts the payload at 7.
const Step geo_tsb_steps[] = {
    value(f(kGnNbHops), 1, 1), value(f(kGnLifetime), 2, 2), value(f(kGnTrafficClass), 4, 1),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 5)};

const Step map_spat_trigger_steps[] = {value(f(kMapSpatTriggerEvent), 1, 1)};
// The message count after the code is why this result has steps of its own instead of a row of
// result_code, and why its span is 3.
const Step map_spat_result_steps[] = {value(f(kMapSpatResultCode), 1, 1), value(f(kMapSpatResultCount), 2, 1)};

// indication() fixes the length at bytes 1 and 2, so the payload starts at 3. The number is a key
// for a lookup in the transport port table, not a port this protocol listens on. No dissector name
// is given, so there is no second choice when nobody has taken the key.
const Step cam_indication_steps[] = {indication(f(kCamIndicationLength), f(kCamIndicationPayload), 2001)};
const Step sarv_indication_steps[] = {indication(f(kSarvIndicationLength), f(kSarvIndicationPayload), 2002)};
// Has a fallback: when no dissector has taken key 2003, the payload goes to the one registered as
// "map". The SPaT indication does the same with 2004 and "spat".
const Step map_indication_steps[] = {indication(f(kMapIndicationLength), f(kMapIndicationPayload), 2003, "map")};
const Step spat_indication_steps[] = {indication(f(kSpatIndicationLength), f(kSpatIndicationPayload), 2004, "spat")};
// The GeoNetworking packet of an indication is shown as bytes only.
const Step gn_indication_steps[] = {indication(f(kGnIndicationLength), f(kGnIndicationPayload), 0)};

// For messages of fixed size the span is the end of the last step, counted from the command byte:
// 1 + 8 = 9 here. It is a separate number, so it has to be changed together with the steps.
const Layout initialize = layout(f(kInitialize), 9, initialize_steps);
// The index picks a row of result_code by position: 0 initialise, 1 position, 2 pseudonym, 3 CAM,
// 4 terminate, 5 GeoNetworking. A row inserted in the middle would silently attach the wrong code
// field to the results after it, so new rows belong at the end. Passing a row also gives the
// template its step count, 1.
const Layout initialize_result = result_layout(f(kInitializeResult), 2, result_code[0]);
const Layout change_position = layout(f(kChangePosition), 10, change_position_steps);
// This container and the pseudonym result are registered as FT_UINT16 and not FT_NONE, so their
// items show a value made of the command byte and the code together. The span of 2 has to stay
// equal to that type's width.
const Layout change_position_result = result_layout(f(kChangePositionResult), 2, result_code[1]);
// The command byte is the whole message, so the layout has a null steps pointer with a count of 0.
const Layout change_pseudonym = layout(f(kChangePseudonym), 1);
const Layout change_pseudonym_result = result_layout(f(kChangePseudonymResult), 2, result_code[2]);
// Ends in a variable part, so no fixed span would fit; kToEnd lets the container cover whatever
// the datagram holds. The same goes for the other layouts with a tail or an indication.
const Layout sarv_trigger = layout(f(kSarvTrigger), kToEnd, sarv_trigger_steps);
const Layout sarv_trigger_result = result_layout(f(kSarvTriggerResult), 8, sarv_trigger_result_steps);
const Layout sarv_event = layout(f(kSarvEvent), kToEnd, sarv_event_steps);
const Layout sarv_event_result = result_layout(f(kSarvEventResult), 8, sarv_event_result_steps);
const Layout terminate_sarv_event = layout(f(kTerminateSarvEvent), 7, terminate_sarv_event_steps);
const Layout terminate_sarv_event_result = result_layout(f(kTerminateSarvEventResult), 2, result_code[4]);
const Layout sarv_indication = layout(f(kSarvIndication), kToEnd, sarv_indication_steps);
const Layout cam_trigger_result = result_layout(f(kCamTriggerResult), 2, result_code[3]);
const Layout cam_indication = layout(f(kCamIndication), kToEnd, cam_indication_steps);
const Layout change_curvature = layout(f(kChangeCurvature), 3, curvature_steps);
const Layout change_speed = layout(f(kChangeSpeed), 3, speed_steps);
const Layout acceleration = layout(f(kSetAccelerationControlStatus), 2, acceleration_steps);
const Layout lights = layout(f(kSetExteriorLightsStatus), 2, lights_steps);
const Layout change_heading = layout(f(kChangeHeading), 3, heading_steps);
const Layout drive_direction = layout(f(kSetDriveDirection), 2, drive_direction_steps);
const Layout change_yaw_rate = layout(f(kChangeYawRate), 3, yaw_rate_steps);
const Layout station_type = layout(f(kSetStationType), 2, station_type_steps);
const Layout vehicle_role = layout(f(kSetVehicleRole), 2, vehicle_role_steps);
const Layout embarkation = layout(f(kSetEmbarkationStatus), 2, embarkation_steps);
const Layout pt_activation = layout(f(kSetPtActivation), kToEnd, pt_activation_steps);
const Layout dangerous_goods = layout(f(kSetDangerousGoods), 2, dangerous_goods_steps);
const Layout dangerous_goods_ext = layout(f(kSetDangerousGoodsExt), 2, dangerous_goods_ext_steps);
const Layout light_bar_siren = layout(f(kSetLightBarSiren), 2, light_bar_siren_steps);
const Layout gn_trigger_result = result_layout(f(kGnTriggerResult), 2, result_code[5]);
const Layout geo_unicast = layout(f(kGeoUnicast), kToEnd, geo_unicast_steps);
// Shares its steps with anycast and differs in the container alone. A filter on a field such as
// the latitude matches both; the container field tells them apart.
const Layout geo_broadcast = layout(f(kGeoBroadcast), kToEnd, geo_area_steps);
const Layout geo_anycast = layout(f(kGeoAnycast), kToEnd, geo_area_steps);
const Layout geo_shb = layout(f(kGeoShb), kToEnd, geo_shb_steps);
const Layout geo_tsb = layout(f(kGeoTsb), kToEnd, geo_tsb_steps);
const Layout gn_indication = layout(f(kGnIndication), kToEnd, gn_indication_steps);
const Layout map_spat_trigger = layout(f(kMapSpatTrigger), 2, map_spat_trigger_steps);
const Layout map_spat_result = result_layout(f(kMapSpatTriggerResult), 3, map_spat_result_steps);
const Layout map_indication = layout(f(kMapIndication), kToEnd, map_indication_steps);
const Layout spat_indication = layout(f(kSpatIndication), kToEnd, spat_indication_steps);

// Variants rename, drop or re-lay a command by its code, so a code must appear once. Several codes
// have no entry, 0x16 for example, and get neither text nor layout from this table. Unlike the
// value_string lists, the array has no closing null entry; its length travels in the Span. The
// layouts are static objects, so the pointers stay valid for the whole run.
const Command commands[] = {
    {0x00, "Initialise", &initialize},
    {0x01, "Initialize Result", &initialize_result},
    {0x02, "Change Position", &change_position},
    {0x03, "Change Position Result", &change_position_result},
    {0x04, "Change Pseudonym", &change_pseudonym},
    {0x05, "Change Pseudonym Result", &change_pseudonym_result},
    {0x10, "Sarv Trigger", &sarv_trigger},
    {0x11, "Sarv Trigger Result", &sarv_trigger_result},
    {0x12, "Sarv Update", &sarv_event},
    {0x13, "Sarv Update Result", &sarv_event_result},
    {0x14, "Sarv Terminate Event", &terminate_sarv_event},
    {0x15, "Sarv Terminate Event Result", &terminate_sarv_event_result},
    {0x17, "Sarv Event Indication", &sarv_indication},
    {0x21, "Cam Trigger Result", &cam_trigger_result},
    {0x23, "Cam Event Indication", &cam_indication},
    {0x30, "Change Curvature", &change_curvature},
    {0x31, "Change Speed", &change_speed},
    {0x32, "Set Acceleration Control Status", &acceleration},
    {0x33, "Set Exterior Lights Status", &lights},
    {0x34, "Change Heading", &change_heading},
    {0x35, "Set Drive Direction", &drive_direction},
    {0x36, "Change YawRate", &change_yaw_rate},
    {0x39, "Set Station Type", &station_type},
    {0x3a, "Set Vehicule Role", &vehicle_role},
    {0x3b, "Set Embarkation Status", &embarkation},
    {0x3c, "Set Pt Activation", &pt_activation},
    {0x3d, "Set Dangerous Goods", &dangerous_goods},
    {0x3e, "Set Dangerous Goods Extended", &dangerous_goods_ext},
    {0x3f, "Set Light Bar Siren", &light_bar_siren},
    {0x41, "Geonetworking Trigger Result", &gn_trigger_result},
    {0x50, "GeoUnicast Trigger", &geo_unicast},
    {0x51, "GeoBroadcast Trigger", &geo_broadcast},
    {0x52, "GeoAnycast Trigger", &geo_anycast},
    {0x53, "GeoSHB Trigger", &geo_shb},
    {0x54, "GeoTSB Trigger", &geo_tsb},
    {0x55, "Geonetworking Event Indication", &gn_indication},
    {0xa0, "MAP/SPaT Event Trigger", &map_spat_trigger},
    {0xa1, "MAP/SPaT Trigger Result", &map_spat_result},
    {0xa2, "MAP Event Indication", &map_indication},
    {0xa3, "SPaT Event Indication", &spat_indication},
};

}  // namespace

// The array converts to a Span that records its address and length, and nothing is copied. The
// records are const and shared, so a build that changes types or drops fields has to work on its
// own copy.
Span<FieldSpec> base_fields() { return fields; }
// Returns a bare pointer, so a caller finds the end by the null text and not by a count, as
// value_string users expect.
const value_string *result_code_texts() { return result_texts; }
// A view of the static table, in the order written above. Code that needs a value_string list of
// the command names has to build one and add the closing null entry itself.
Span<Command> base_commands() { return commands; }

}  // namespace its::upper_tester
