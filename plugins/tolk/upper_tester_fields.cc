// The current build's field records and value texts.
#include "upper_tester.h"

#include "common/station_types.h"

namespace its::upper_tester {

// Zero until registration, which writes each field's index through the pointer in its record. The
// layouts point at the same slots, so a step finds the registered index without a lookup. The
// position of a slot comes from the Field enum, not from the order of the records below.
int hf[kFieldCount];

namespace {

// The null text ends the list, not the value 0. That is why 0 can also be a real entry, as long as
// it stands before the terminator: a lookup of 0 stops at "Failed". The same holds for the other
// text tables here, which list 0 as well.
const value_string result_texts[] = {{1, "Succeed"}, {kResultFailed, "Failed"}, {0, nullptr}};

// Bytes from 3 up are not listed and appear as the bare number.
const value_string drive_direction_texts[] = {
    {0, "Forward"}, {1, "Backward"}, {2, "Unavailable"}, {0, nullptr},
};

// The values run from 0 to 7 without a gap, so a byte of 6 reads "emergency" and 8 is shown as 8.
const value_string vehicle_role_texts[] = {
    {0, "default"}, {1, "publicTransport"}, {2, "specialTransport"}, {3, "dangerousGoods"},
    {4, "roadWork"}, {5, "rescue"},         {6, "emergency"},        {7, "safetyCar"},
    {0, nullptr},
};

// Only the two ends of the byte range have a text. A byte of 1 is not taken as "True" but shown as
// the number 1.
const value_string embarkation_texts[] = {{0, "False"}, {255, "True"}, {0, nullptr}};

// Each value from 0 to 6 names an upper limit, so 3 reads "less than 500 m"; 7 alone is
// open-ended. The byte is an index into these steps and not a distance, so it must not be compared
// with metres in a filter.
const value_string relevance_distance_texts[] = {
    {0, "less than 50 m"},    {1, "less than 100 m"}, {2, "less than 200 m"}, {3, "less than 500 m"},
    {4, "less than 1 000 m"}, {5, "less than 5 km"},  {6, "less than 10 km"}, {7, "greater than 10 km"},
    {0, nullptr},
};

// Used for the one-byte direction that follows the relevance distance in both the trigger and the
// event message.
const value_string traffic_direction_texts[] = {
    {0, "all traffic directions"}, {1, "upstream traffic"}, {2, "downstream traffic"}, {3, "opposite traffic"},
    {0, nullptr},
};

// The values start at 0 while the numbered texts start at 1, so a byte of 3 reads "explosives4".
// The list ends at 19; a byte of 20 is shown as a number. The extended field has no texts and does
// not use this table.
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

// Describes byte 1 of the broadcast and anycast triggers. The layout is the same for every shape:
// both distances and the angle are read even when the byte says "Circle".
const value_string area_shape_texts[] = {{0, "Circle"}, {1, "Rectangle"}, {2, "Ellipse"}, {0, nullptr}};

// Texts for the single byte that follows the command in the MAP and SPAT trigger. Values 2 and 3
// differ only in the side of the 10 s limit they ask for.
const value_string intersection_event_texts[] = {
    {0, "Generate a SPAT message"},
    {1, "Generate a MAP message with new content"},
    {2, "Force MAP repetition < 10s"},
    {3, "Force MAP repetition > 10s"},
    {0, nullptr},
};

// Record helpers: a container, a plain value, a value with texts, a bit of a flags byte.
constexpr FieldSpec container(Field f, const char *label, const char *tail) {
  // An item of type FT_NONE has no value of its own: it is a heading that covers a range of bytes,
  // and a filter can only test whether it is there. Such a type takes neither a number base nor a
  // mask, hence BASE_NONE and 0. How many bytes it covers comes from the layout, not from this
  // record.
  return {&hf[f], label, tail, FT_NONE, BASE_NONE, nullptr, 0};
}
// A value that its table does not list is shown as the plain number, not as "Unknown (n)".
constexpr FieldSpec number(Field f, const char *label, const char *tail, ftenum type, int display = BASE_DEC,
                           const value_string *texts = nullptr) {
  // The special-values flag changes what is shown when a text lookup finds nothing, so it is added
  // only when there are texts to look up. With drive_direction_texts, BASE_DEC becomes BASE_DEC |
  // BASE_SPECIAL_VALS: 1 shows "Backward" with the number, and 9 shows just 9. Without texts the
  // base goes through unchanged. The mask is 0 because the value takes up all the bytes of its
  // step.
  return {&hf[f], label, tail, type, texts ? display | BASE_SPECIAL_VALS : display, texts, 0};
}
// Every result code gets the same label, base and texts, so results of different messages are told
// apart in a filter by `tail` alone. A code other than 0 and 1 has no text and is shown in hex.
constexpr FieldSpec code(Field f, const char *tail) { return number(f, "Code", tail, FT_UINT8, BASE_HEX, result_texts); }
constexpr FieldSpec bytes(Field f, const char *label, const char *tail) {
  // The record holds no size: the number of bytes comes from the length that the tail step reads
  // just before the payload. FT_BYTES takes no number base, hence BASE_NONE.
  return {&hf[f], label, tail, FT_BYTES, BASE_NONE, nullptr, 0};
}
// The mask has to be the one that the matching bit() step tests in the layout. If they differed,
// the item would be added because of one bit and show the value of another.
constexpr FieldSpec flag_bit(Field f, const char *label, const char *tail, std::uint8_t mask) {
  // The mask makes Wireshark cut out the bit and shift it down to position 0: with mask 0x40, a
  // byte of 0xc0 gives 1, not 0x40. Since a kBit step adds the item only when the bit is set, a
  // filter for the value 0 finds nothing there; testing for the absence of the field does.
  return {&hf[f], label, tail, FT_UINT8, BASE_HEX, nullptr, mask};
}

// Each record carries the address of its own hf[] slot, so its place in the list does not decide
// which field it describes; keeping the order of the Field enum makes the two easy to compare. The
// type must fit the width in the layouts: FT_UINT24 goes with 3 bytes, and FT_UINT64 also holds
// the 6 bytes of the detection time. Signed types matter for the deltas: an elevation byte of 0xff
// means -1, not 255. The tails become part of filter names, so changing one breaks filters that
// users have saved.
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
// kFieldCount stands last in the enum and no enumerator has an explicit value, so it equals the
// number of fields before it. A field added without a record, or a record without a field, stops
// the build here. Only the counts are compared, so check by hand that a new record names the new
// field and not one already listed.
static_assert(sizeof fields / sizeof fields[0] == kFieldCount, "one record per field");

}  // namespace

// Hands out the table without copying it, with the count taken from the array. The records are
// const: a variant's other types, dropped fields and additions have to be applied to a copy or
// during registration, not in place.
Span<FieldSpec> base_fields() { return fields; }
// Returns a bare pointer without a count, because the null text marks the end for whoever searches
// it. It is the same table that code() puts into the records, so a text looked up through this
// function matches the one shown in the result's code field.
const value_string *result_code_texts() { return result_texts; }

}  // namespace its::upper_tester
