// The current build's command table and message layouts.
#include "upper_tester.h"

namespace its::upper_tester {
namespace {

// Gives the address of a slot in hf[], not its content: the slot gets its index only at
// registration, so a table that copied the number would keep the initial 0. The address of an
// element of a static array is a constant expression, so the tables below do not depend on which
// source file is initialised first.
constexpr int *f(Field field) { return &hf[field]; }

// Messages that carry a result code at byte 1 and nothing else.
const Step result_code[][1] = {
    {value(f(kInitializeResultCode), 1, 1)},   {value(f(kChangePositionResultCode), 1, 1)},
    {value(f(kChangePseudonymResultCode), 1, 1)}, {value(f(kCamTriggerResultCode), 1, 1)},
    {value(f(kTerminateSarvEventResultCode), 1, 1)}, {value(f(kGnTriggerResultCode), 1, 1)},
};

const Step initialize_steps[] = {value(f(kInitializeHashedId8), 1, 8)};
// The three values fill bytes 1 to 9 without a gap: 1 + 4 = 5, 5 + 4 = 9, and the last takes one
// byte. With the command byte that gives the span of 10 in change_position, so a changed width
// also moves the later offsets and the span.
const Step change_position_steps[] = {
    value(f(kDeltaLatitude), 1, 4), value(f(kDeltaLongitude), 5, 4), value(f(kDeltaElevation), 9, 1)};

const Step curvature_steps[] = {value(f(kCurvature), 1, 2)};
const Step speed_steps[] = {value(f(kSpeedVariation), 1, 2)};
const Step heading_steps[] = {value(f(kHeadingDirection), 1, 2)};
const Step drive_direction_steps[] = {value(f(kDriveDirection), 1, 1)};
const Step yaw_rate_steps[] = {value(f(kYawRate), 1, 2)};
const Step station_type_steps[] = {value(f(kStationType), 1, 1)};
const Step vehicle_role_steps[] = {value(f(kVehicleRole), 1, 1)};
const Step embarkation_steps[] = {value(f(kEmbarkationStatus), 1, 1)};
const Step dangerous_goods_steps[] = {value(f(kDangerousGoods), 1, 1)};
const Step dangerous_goods_ext_steps[] = {value(f(kDangerousGoodsExt), 1, 1)};

// flags() has to come first, because the bit steps test its byte and go under its subtree. The
// mask here decides whether a bit is shown, while the mask in the field record extracts its value,
// so the two must agree. A byte of 0xa0 adds the items for 0x80 and 0x20 and no others; 0x01 has
// no step.
const Step acceleration_steps[] = {
    flags(f(kAccelerationFlags), 1), bit(f(kAccelerationB), 0x80), bit(f(kAccelerationG), 0x40),
    bit(f(kAccelerationE), 0x20),    bit(f(kAccelerationC), 0x10), bit(f(kAccelerationA), 0x08),
    bit(f(kAccelerationCc), 0x04),   bit(f(kAccelerationL), 0x02),
};
// The eight masks together cover the whole byte, so no set bit goes unshown. A byte of 0x30, for
// example, adds the items for 0x20 and 0x10.
const Step lights_steps[] = {
    flags(f(kLightsFlags), 1), bit(f(kLightsLb), 0x80), bit(f(kLightsHb), 0x40), bit(f(kLightsLt), 0x20),
    bit(f(kLightsRt), 0x10),   bit(f(kLightsD), 0x08),  bit(f(kLightsR), 0x04),  bit(f(kLightsF), 0x02),
    bit(f(kLightsP), 0x01),
};
const Step light_bar_siren_steps[] = {
    flags(f(kLightBarSirenFlags), 1), bit(f(kLightBarSirenLb), 0x80), bit(f(kLightBarSirenS), 0x40)};
// The length byte counts the payload alone, which starts right after it at byte 3: a length of 4
// covers bytes 3 to 6, and a length of 0 adds no payload item.
const Step pt_activation_steps[] = {
    value(f(kPtActivationType), 1, 1), tail8(f(kPtActivationLength), f(kPtActivationPayload), 2)};

// The values follow each other without a gap, each offset being the previous offset plus its
// width: 2 + 6 = 8, 8 + 3 = 11, 11 + 3 = 14, and so on to the length at 23, with its payload from
// byte 24. The masks 0x20, 0x10 and 0x08 have no step. Mask 0x01 uses a field that
// sarv_event_steps uses too, so a change to that field's record shows in both messages.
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
// Station ID and sequence number come before the detection time here, which puts it 6 bytes later
// than in the trigger (8 instead of 2). This message has no repetition duration, so from the info
// quality on the shift is only 3 bytes (17 instead of 14). Offsets therefore cannot be copied from
// one table to the other.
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
// Code, station ID and sequence number end at byte 7, which makes the fixed span of 8. The last
// two use the same fields as the event and terminate messages, so one filter on a station ID finds
// the whole exchange.
const Step sarv_trigger_result_steps[] = {
    value(f(kSarvTriggerResultCode), 1, 1), value(f(kSarvStationId), 2, 4), value(f(kSarvSequenceNumber), 6, 2)};
const Step sarv_event_result_steps[] = {
    value(f(kSarvEventResultCode), 1, 1), value(f(kSarvStationId), 2, 4), value(f(kSarvSequenceNumber), 6, 2)};
// There is no flags or code byte here, so the same two values start one byte earlier than in the
// results, and the span is 1 + 4 + 2 = 7.
const Step terminate_sarv_event_steps[] = {value(f(kSarvStationId), 1, 4), value(f(kSarvSequenceNumber), 5, 2)};

// A datagram of 12 bytes ends with the traffic class and is complete: the length at byte 12 is
// read only if the datagram reaches that far. When it is present, the payload starts at byte 14.
const Step geo_unicast_steps[] = {
    value(f(kGnAddress), 1, 8), value(f(kGnLifetime), 9, 2), value(f(kGnTrafficClass), 11, 1),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 12)};
// Broadcast and anycast share their layout.
const Step geo_area_steps[] = {
    value(f(kGnShape), 1, 1),      value(f(kGnLifetime), 2, 2),    value(f(kGnTrafficClass), 4, 1),
    value(f(kGnReserved), 5, 3),   value(f(kGnLatitude), 8, 4),    value(f(kGnLongitude), 12, 4),
    value(f(kGnDistanceA), 16, 2), value(f(kGnDistanceB), 18, 2),  value(f(kGnAngle), 20, 2),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 22)};
// The length is not optional in this message, unlike in the other Geo triggers: tail16 reads it
// whether or not the datagram reaches byte 2.
const Step geo_shb_steps[] = {value(f(kGnTrafficClass), 1, 1), tail16(f(kGnPayloadLength), f(kGnPayload), 2)};
const Step geo_tsb_steps[] = {
    value(f(kGnNbHops), 1, 1), value(f(kGnLifetime), 2, 2), value(f(kGnTrafficClass), 4, 1),
    optional_tail16(f(kGnPayloadLength), f(kGnPayload), 5)};

const Step map_spat_trigger_steps[] = {value(f(kMapSpatTriggerEvent), 1, 1)};
const Step map_spat_result_steps[] = {value(f(kMapSpatResultCode), 1, 1), value(f(kMapSpatResultCount), 2, 1)};

// indication() fixes the form: a two-byte length at byte 1 and the payload from byte 3. The number
// is the key looked up in the transport port table, and without a name there is no second
// dissector to try.
const Step cam_indication_steps[] = {indication(f(kCamIndicationLength), f(kCamIndicationPayload), 2001)};
const Step sarv_indication_steps[] = {indication(f(kSarvIndicationLength), f(kSarvIndicationPayload), 2002)};
// The name is the fallback, used when nothing takes the key 2003. It must match the name under
// which that dissector is registered.
const Step map_indication_steps[] = {indication(f(kMapIndicationLength), f(kMapIndicationPayload), 2003, "map")};
const Step spat_indication_steps[] = {indication(f(kSpatIndicationLength), f(kSpatIndicationPayload), 2004, "spat")};
// The GeoNetworking packet of an indication is shown as bytes only.
const Step gn_indication_steps[] = {indication(f(kGnIndicationLength), f(kGnIndicationPayload), 0)};

// A fixed span counts the command byte as well as the steps, here 1 + 8. The layout keeps only the
// address of its steps, so they have to be static arrays like those above.
const Layout initialize = layout(f(kInitialize), 9, initialize_steps);
// result_layout marks byte 1 as a result code, which plain layout does not. The number picks a row
// of result_code by position, so a row inserted in the middle would give the later results another
// message's field and still compile.
const Layout initialize_result = result_layout(f(kInitializeResult), 2, result_code[0]);
const Layout change_position = layout(f(kChangePosition), 10, change_position_steps);
const Layout change_position_result = result_layout(f(kChangePositionResult), 2, result_code[1]);
// The command byte is the whole message, so there are no steps and the step count is 0.
const Layout change_pseudonym = layout(f(kChangePseudonym), 1);
const Layout change_pseudonym_result = result_layout(f(kChangePseudonymResult), 2, result_code[2]);
// The message ends in a tail whose length is known only from the datagram, so the container runs
// to its end instead of having a fixed span.
const Layout sarv_trigger = layout(f(kSarvTrigger), kToEnd, sarv_trigger_steps);
const Layout sarv_trigger_result = result_layout(f(kSarvTriggerResult), 8, sarv_trigger_result_steps);
const Layout sarv_event = layout(f(kSarvEvent), kToEnd, sarv_event_steps);
const Layout sarv_event_result = result_layout(f(kSarvEventResult), 8, sarv_event_result_steps);
const Layout terminate_sarv_event = layout(f(kTerminateSarvEvent), 7, terminate_sarv_event_steps);
const Layout terminate_sarv_event_result = result_layout(f(kTerminateSarvEventResult), 2, result_code[4]);
const Layout sarv_indication = layout(f(kSarvIndication), kToEnd, sarv_indication_steps);
// Row 3, although the layout stands after the one that uses row 4: the rows do not follow the
// order of these definitions.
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
// Shares its steps with geo_anycast; only the container differs, so a change to geo_area_steps
// changes both messages.
const Layout geo_broadcast = layout(f(kGeoBroadcast), kToEnd, geo_area_steps);
const Layout geo_anycast = layout(f(kGeoAnycast), kToEnd, geo_area_steps);
const Layout geo_shb = layout(f(kGeoShb), kToEnd, geo_shb_steps);
const Layout geo_tsb = layout(f(kGeoTsb), kToEnd, geo_tsb_steps);
const Layout gn_indication = layout(f(kGnIndication), kToEnd, gn_indication_steps);
const Layout map_spat_trigger = layout(f(kMapSpatTrigger), 2, map_spat_trigger_steps);
const Layout map_spat_result = result_layout(f(kMapSpatTriggerResult), 3, map_spat_result_steps);
const Layout map_indication = layout(f(kMapIndication), kToEnd, map_indication_steps);
const Layout spat_indication = layout(f(kSpatIndication), kToEnd, spat_indication_steps);

// Each code appears once, in ascending order. A code that is not listed, such as 0x16, has no
// layout and so is not a command of this build. A variant refers to entries by code when it
// renames, drops or lays out a command differently, so changing a code here also affects the
// variants that name it.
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

// The array turns into a Span that takes its count from the array type, so a new entry needs no
// change here. The Span does not own the entries, which stay valid because the table is static.
Span<Command> base_commands() { return commands; }

}  // namespace its::upper_tester
