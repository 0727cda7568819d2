/*
 * Turns decoded Upper Tester frames into plain text lines and checks them against tables of
 * messages and the lines they should give. A frame's field tree is flattened to name, byte range
 * and label, the same form the tables use, so a mismatch reads as a text difference. The tables
 * name fields under "tolk"; for another prefix the expected lines are rewritten first and handed
 * to the check together with that prefix. Other checks decode truncated or random messages in one
 * batch per call. The last two helpers query tshark itself and return its output as lines.
 */
#include "upper_tester_test.h"

#include "sample_messages.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace its::test::upper_tester {

// Bundles the plugin under test with whatever else a run needs. The vectors are taken by value and
// moved on, so a caller can keep using its own copies after the call.
Run with_build(const std::string& plugin, std::vector<std::string> plugins, std::vector<std::string> args,
               std::vector<std::string> extra_files) {
  // The plugin goes ahead of the caller's extra files, which keep their order behind it; with no
  // extra files it is the single entry.
  extra_files.insert(extra_files.begin(), plugin);
  return Run{std::move(plugins), std::move(args), std::move(extra_files), true};
}

namespace {

// Walks the tree depth first, parent before children, and appends one line for each field that
// belongs to the prefix. The depth counts matching ancestors rather than real tree levels: a
// "tolk" item under the frame's root gets no indent, its container two spaces, and the container's
// fields four. The node passed in is not listed itself, just what lies below it.
void collect(const Field& node, const std::string& prefix, int depth, std::vector<std::string>& out) {
  for (const auto& c : node.children) {
    // Matches the prefix itself or the prefix followed by a dot. Without the dot a protocol whose
    // name merely starts with the same letters would slip in: "tolk.cam" belongs to "tolk", while
    // "tolk2.cam" does not.
    const bool ours = c.name == prefix || c.name.rfind(prefix + ".", 0) == 0;
    if (ours) {
      // Positions count from the start of the frame, so the offset of the datagram is taken off to
      // make byte 0 the command byte. A field at kDatagramOffset + 1 with size 4 prints as [1+4].
      // The display name is preferred because it carries the label and decoded text; the bare
      // value stands in when there is no display name.
      out.push_back(std::string(static_cast<size_t>(2 * depth), ' ') + c.name + " [" + std::to_string(c.pos - kDatagramOffset) + "+" +
                    std::to_string(c.size) + "] " + (c.showname.empty() ? c.show : c.showname));
    }
    // The recursion sits outside the test above, so matching fields below a foreign item are still
    // found. Such an item adds no indent, which keeps the lines the same whatever it is nested in.
    collect(c, prefix, ours ? depth + 1 : depth, out);
  }
}

// Replaces each occurrence of one text by another, working on its own copy. The text to look for
// must not be empty: an empty one is found at every position and the loop would not end.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. If it resumed at the same place, replacing "tolk"
  // by a name that contains "tolk", such as "tolk2", would match its own output again and loop
  // forever.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Fixed start of the protocol item's label. expect_case() looks for the "protocol: " at its end to
// cut out the command's text, so the two have to change together.
const char* kProto = "ETSI ITS Upper Tester protocol: ";

// Builds the first expected line of a case. The size is that of the whole datagram, not of the
// part the message uses: the sarv trigger result with one spare byte expects 9 here while its
// container covers 8. For example, proto_line(2, "Change Pseudonym") gives "tolk [0+2] ETSI ITS
// Upper Tester protocol: Change Pseudonym".
std::string proto_line(size_t size, const std::string& text) {
  return "tolk [0+" + std::to_string(size) + "] " + kProto + text;
}

}  // namespace

// Lists the fields of one protocol in tree order, starting without indent. A frame in which
// nothing matches gives an empty vector, which is what a refused datagram is expected to produce.
std::vector<std::string> tree_lines(const Frame& f, const std::string& prefix) {
  std::vector<std::string> out;
  collect(f.root, prefix, 0, out);
  return out;
}

// Makes the expected lines for another filter prefix. The replacement covers the entire line,
// labels included; this works because the shared table uses "tolk" in field names and nowhere
// else. A new case whose label contains that word would have its label rewritten too.
std::vector<std::string> renamed(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(replaced(l, "tolk", prefix));
  return out;
}

// Ends every line with a newline, the last one as well, so an empty list gives an empty string and
// differs from a list that holds one empty line.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// clang-format off
const std::vector<Case>& shared_cases() {
  // An entry holds a name, the message bytes, the expected lines, then the malformed flag and the
  // taken flag where they differ from the usual well-formed, accepted message. Spaces in the hex
  // text group the bytes by field. Ranges follow from the widths before a field: in the sarv
  // update, 1 command, 1 flags, 4 station and 2 sequence bytes put the detection time at [8+6].
  // Signed values are two's complement, so ff38 is 65336 - 65536 = -200. Labels are compared
  // letter for letter, including unusual spellings and the trailing space in "VekaMapSpatTrigger
  // ".
  static const std::vector<Case> cases = {
      {"initialise", Bytes::hex("00 0102030405060708"), {
           proto_line(9, "Initialise"),
           "  tolk.initialize [0+9] VekaInitialise",
           "    tolk [0+1] Command: 0x00",
           "    tolk.initialize.hashedid8 [1+8] HashedId8: 0x0102030405060708"}},
      {"initialise result", Bytes::hex("01 01"), {
           proto_line(2, "Initialize Result"),
           "  tolk.initialize.result [0+2] VekaInitialiseResult",
           "    tolk [0+1] Command: 0x01",
           "    tolk.initialize.result.code [1+1] Code: Succeed (0x01)"}},
      {"change position, positive deltas", Bytes::hex("02 00000064 000001f4 05"), {
           proto_line(10, "Change Position"),
           "  tolk.change_position [0+10] VekaChangePosition",
           "    tolk [0+1] Command: 0x02",
           "    tolk.change_position.delta_latitude [1+4] Delta Latitude: 100",
           "    tolk.change_position.delta_longitude [5+4] Delta Longitude: 500",
           "    tolk.change_position.delta_elevation [9+1] Delta Elevation: 5"}},
      // The result container is an FT_UINT8 over both bytes.
      {"change position result", Bytes::hex("03 00"), {
           proto_line(2, "Change Position Result"),
           "  tolk.change_position.result [0+2] VekaChangePositionResult: 0x0300",
           "    tolk [0+1] Command: 0x03",
           "    tolk.change_position.result.code [1+1] Code: Failed (0x00)"}},
      {"change pseudonym, second byte not shown", Bytes::hex("04 7f"), {
           proto_line(2, "Change Pseudonym"),
           "  tolk.change_pseudonym [0+1] VekaChangePseudonym",
           "    tolk [0+1] Command: 0x04"}},
      {"change pseudonym result, unlisted code", Bytes::hex("05 02"), {
           proto_line(2, "Change Pseudonym Result"),
           "  tolk.change_pseudonym.result [0+2] VekaChangePseudonymResult: 0x0502",
           "    tolk [0+1] Command: 0x05",
           "    tolk.change_pseudonym.result.code [1+1] Code: 0x02"}},
      {"cam trigger result", Bytes::hex("21 01"), {
           proto_line(2, "Cam Trigger Result"),
           "  tolk.cam.trigger.result [0+2] VekaCamTriggerResult",
           "    tolk [0+1] Command: 0x21",
           "    tolk.cam.trigger.result.code [1+1] Code: Succeed (0x01)"}},
      {"sarv trigger result, byte after the span", Bytes::hex("11 01 0000002a 0007 ff"), {
           proto_line(9, "Sarv Trigger Result"),
           "  tolk.sarv_trigger.result [0+8] VekaSarvTriggerResult",
           "    tolk [0+1] Command: 0x11",
           "    tolk.sarv_trigger.result.code [1+1] Code: Succeed (0x01)",
           "    tolk.sarv.station_id [2+4] StationID: 42",
           "    tolk.sarv.sequence_number [6+2] SequenceNumber: 7"}},
      {"sarv update, every flag, no a-la-carte", Bytes::hex("12 ff 0000002a 0007 000000000100 000e10 07 03 01 07 03 03e8 0064 00"), {
           proto_line(27, "Sarv Update"),
           "  tolk.sarv_event [0+27] VekaSarvEvent",
           "    tolk [0+1] Command: 0x12",
           "    tolk.sarv_event.flags [1+1] Flags: 0xff",
           "      tolk.sarv_event.flags.vbit [1+1] 1... .... = V bit: 0x1",
           "      tolk.sarv_event.flags.sbit [1+1] .1.. .... = S bit: 0x1",
           "      tolk.sarv_event.flags.dbit [1+1] ..1. .... = D bit: 0x1",
           "      tolk.sarv_event.flags.tbit [1+1] ...1 .... = T bit: 0x1",
           "      tolk.sarv_event.flags.cbit [1+1] .... 1... = C bit: 0x1",
           "      tolk.sarv_event.flags.kbit [1+1] .... .1.. = K bit: 0x1",
           "      tolk.sarv_event.flags.ibit [1+1] .... ..1. = I bit: 0x1",
           "      tolk.sarv_event.flags.xbit [1+1] .... ...1 = K bit: 0x1",
           "    tolk.sarv.station_id [2+4] StationID: 42",
           "    tolk.sarv.sequence_number [6+2] SequenceNumber: 7",
           "    tolk.sarv.detection_time [8+6] DetctionTime: 256",
           "    tolk.sarv.validity_duration [14+3] ValidityDuration: 3600",
           "    tolk.sarv.flags.info_quality [17+1] InfoQuality: 0x07",
           "    tolk.sarv.flags.cause [18+1] Cause: 3",
           "    tolk.sarv.flags.subcause [19+1] SubCause: 1",
           "    tolk.sarv.flags.relevance_distance [20+1] RelevanceDistance: greater than 10 km (7)",
           "    tolk.sarv.flags.relevance_traffic_direction [21+1] RelevanceTrafficDirection: opposite traffic (3)",
           "    tolk.sarv.flags.transmission_interval [22+2] TransmissionInterval: 1000",
           "    tolk.sarv.flags.repetition_interval [24+2] RepetitionInterval: 100",
           "    tolk.sarv.flags.alacarte_length [26+1] alacarteLength: 0"}},
      {"sarv update, a-la-carte of 2, unlisted distance", Bytes::hex("12 00 00000001 0002 000000000000 000000 00 00 00 08 04 0000 0000 02 abcd"), {
           proto_line(29, "Sarv Update"),
           "  tolk.sarv_event [0+29] VekaSarvEvent",
           "    tolk [0+1] Command: 0x12",
           "    tolk.sarv_event.flags [1+1] Flags: 0x00",
           "    tolk.sarv.station_id [2+4] StationID: 1",
           "    tolk.sarv.sequence_number [6+2] SequenceNumber: 2",
           "    tolk.sarv.detection_time [8+6] DetctionTime: 0",
           "    tolk.sarv.validity_duration [14+3] ValidityDuration: 0",
           "    tolk.sarv.flags.info_quality [17+1] InfoQuality: 0x00",
           "    tolk.sarv.flags.cause [18+1] Cause: 0",
           "    tolk.sarv.flags.subcause [19+1] SubCause: 0",
           "    tolk.sarv.flags.relevance_distance [20+1] RelevanceDistance: 8",
           "    tolk.sarv.flags.relevance_traffic_direction [21+1] RelevanceTrafficDirection: 4",
           "    tolk.sarv.flags.transmission_interval [22+2] TransmissionInterval: 0",
           "    tolk.sarv.flags.repetition_interval [24+2] RepetitionInterval: 0",
           "    tolk.sarv.flags.alacarte_length [26+1] alacarteLength: 2",
           "    tolk.sarv.flags.alacarte [27+2] alacarte: abcd"}},
      {"sarv update result", Bytes::hex("13 00 00000001 0002"), {
           proto_line(8, "Sarv Update Result"),
           "  tolk.sarv_event.result [0+8] VekaSarvEventResult",
           "    tolk [0+1] Command: 0x13",
           "    tolk.sarv_event.result.code [1+1] Code: Failed (0x00)",
           "    tolk.sarv.station_id [2+4] StationID: 1",
           "    tolk.sarv.sequence_number [6+2] SequenceNumber: 2"}},
      {"sarv terminate event, seven-byte container", Bytes::hex("14 00000001 0002 ff"), {
           proto_line(8, "Sarv Terminate Event"),
           "  tolk.terminate_sarv_event [0+7] VekaTerminateSarvEvent",
           "    tolk [0+1] Command: 0x14",
           "    tolk.sarv.station_id [1+4] StationID: 1",
           "    tolk.sarv.sequence_number [5+2] SequenceNumber: 2"}},
      {"sarv terminate event result", Bytes::hex("15 01"), {
           proto_line(2, "Sarv Terminate Event Result"),
           "  tolk.terminate_sarv_event.result [0+2] VekaTerminateSarvEventResult",
           "    tolk [0+1] Command: 0x15",
           "    tolk.terminate_sarv_event.result.code [1+1] Code: Succeed (0x01)"}},
      {"change curvature, negative", Bytes::hex("30 ff38"), {
           proto_line(3, "Change Curvature"),
           "  tolk.change_curvature [0+3] VekaChangeCurvature",
           "    tolk [0+1] Command: 0x30",
           "    tolk.curvature [1+2] Curvature: -200"}},
      {"acceleration control, every bit (0x01 undefined)", Bytes::hex("32 ff"), {
           proto_line(2, "Set Acceleration Control Status"),
           "  tolk.set_acceleration_control_status [0+2] SetAccelerationControlStatus",
           "    tolk [0+1] Command: 0x32",
           "    tolk.set_acceleration_control_status.flags [1+1] Flags",
           "      tolk.set_acceleration_control_status.flags.bbit [1+1] 1... .... = B bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.gbit [1+1] .1.. .... = G bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.ebit [1+1] ..1. .... = E bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.cbit [1+1] ...1 .... = C bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.abit [1+1] .... 1... = A bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.ccbit [1+1] .... .1.. = CC bit: 0x1",
           "      tolk.set_acceleration_control_status.flags.lbit [1+1] .... ..1. = L bit: 0x1"}},
      {"acceleration control, no bit", Bytes::hex("32 00"), {
           proto_line(2, "Set Acceleration Control Status"),
           "  tolk.set_acceleration_control_status [0+2] SetAccelerationControlStatus",
           "    tolk [0+1] Command: 0x32",
           "    tolk.set_acceleration_control_status.flags [1+1] Flags"}},
      {"acceleration control, only the undefined bit", Bytes::hex("32 01"), {
           proto_line(2, "Set Acceleration Control Status"),
           "  tolk.set_acceleration_control_status [0+2] SetAccelerationControlStatus",
           "    tolk [0+1] Command: 0x32",
           "    tolk.set_acceleration_control_status.flags [1+1] Flags"}},
      {"exterior lights, alternate bits", Bytes::hex("33 a5"), {
           proto_line(2, "Set Exterior Lights Status"),
           "  tolk.hf_set_exterior_lights_status [0+2] SetExteriorLightsStatus",
           "    tolk [0+1] Command: 0x33",
           "    tolk.set_exterior_lights_status.flags [1+1] Flags",
           "      tolk.set_exterior_lights_status.flags.lbit [1+1] 1... .... = LB bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.ltbit [1+1] ..1. .... = LT bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.rbit [1+1] .... .1.. = R bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.pbit [1+1] .... ...1 = P bit: 0x1"}},
      {"exterior lights, the other bits", Bytes::hex("33 5a"), {
           proto_line(2, "Set Exterior Lights Status"),
           "  tolk.hf_set_exterior_lights_status [0+2] SetExteriorLightsStatus",
           "    tolk [0+1] Command: 0x33",
           "    tolk.set_exterior_lights_status.flags [1+1] Flags",
           "      tolk.set_exterior_lights_status.flags.hbbit [1+1] .1.. .... = HB bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.rtbit [1+1] ...1 .... = RT bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.dbit [1+1] .... 1... = D bit: 0x1",
           "      tolk.set_exterior_lights_status.flags.fbit [1+1] .... ..1. = LFbit: 0x1"}},
      {"light bar and siren, both bits", Bytes::hex("3f c0"), {
           proto_line(2, "Set Light Bar Siren"),
           "  tolk.hf_set_light_bar_siren [0+2] SetLightBarSiren",
           "    tolk [0+1] Command: 0x3f",
           "    tolk.hf_set_light_bar_siren.flags [1+1] Flags",
           "      tolk.hf_set_light_bar_siren.flags.lbbit [1+1] 1... .... = LB bit: 0x1",
           "      tolk.hf_set_light_bar_siren.flags.sbit [1+1] .1.. .... = S bit: 0x1"}},
      {"light bar and siren, only undefined bits", Bytes::hex("3f 3f"), {
           proto_line(2, "Set Light Bar Siren"),
           "  tolk.hf_set_light_bar_siren [0+2] SetLightBarSiren",
           "    tolk [0+1] Command: 0x3f",
           "    tolk.hf_set_light_bar_siren.flags [1+1] Flags"}},
      {"change heading", Bytes::hex("34 0e10"), {
           proto_line(3, "Change Heading"),
           "  tolk.change_heading [0+3] VekaChangeHeading",
           "    tolk [0+1] Command: 0x34",
           "    tolk.change_heading.direction [1+2] Direction: 3600"}},
      {"drive direction", Bytes::hex("35 01"), {
           proto_line(2, "Set Drive Direction"),
           "  tolk.set_drive_direction [0+2] SetDriveDirection",
           "    tolk [0+1] Command: 0x35",
           "    tolk.set_drive_direction.direction [1+1] Direction: Backward (1)"}},
      {"drive direction, unlisted", Bytes::hex("35 03"), {
           proto_line(2, "Set Drive Direction"),
           "  tolk.set_drive_direction [0+2] SetDriveDirection",
           "    tolk [0+1] Command: 0x35",
           "    tolk.set_drive_direction.direction [1+1] Direction: 3"}},
      {"station type, last listed", Bytes::hex("39 0f"), {
           proto_line(2, "Set Station Type"),
           "  tolk.set_station_type [0+2] SetStationType",
           "    tolk [0+1] Command: 0x39",
           "    tolk.set_station_type.station_type [1+1] StationType: Road Side Unit (15)"}},
      {"station type, unlisted", Bytes::hex("39 10"), {
           proto_line(2, "Set Station Type"),
           "  tolk.set_station_type [0+2] SetStationType",
           "    tolk [0+1] Command: 0x39",
           "    tolk.set_station_type.station_type [1+1] StationType: 16"}},
      {"vehicle role", Bytes::hex("3a 07"), {
           proto_line(2, "Set Vehicule Role"),
           "  tolk.set_vehicle_role [0+2] SetVehicleRole",
           "    tolk [0+1] Command: 0x3a",
           "    tolk.set_vehicle_role.vehicle_role [1+1] VehicleRole: safetyCar (7)"}},
      {"embarkation 1, no text", Bytes::hex("3b 01"), {
           proto_line(2, "Set Embarkation Status"),
           "  tolk.set_embarkation_status [0+2] SetEmbarkationStatus",
           "    tolk [0+1] Command: 0x3b",
           "    tolk.set_embarkation_status.embarkation_status [1+1] EmbarkationStatus: 1"}},
      {"embarkation 255", Bytes::hex("3b ff"), {
           proto_line(2, "Set Embarkation Status"),
           "  tolk.set_embarkation_status [0+2] SetEmbarkationStatus",
           "    tolk [0+1] Command: 0x3b",
           "    tolk.set_embarkation_status.embarkation_status [1+1] EmbarkationStatus: True (255)"}},
      {"dangerous goods", Bytes::hex("3d 12"), {
           proto_line(2, "Set Dangerous Goods"),
           "  tolk.set_dangerous_goods [0+2] SetDangerousGoods",
           "    tolk [0+1] Command: 0x3d",
           "    tolk.set_dangerous_goods.dangerous_goods [1+1] DangerousGoods: gcorrosiveSubstances (18)"}},
      {"dangerous goods extended", Bytes::hex("3e 05"), {
           proto_line(2, "Set Dangerous Goods Extended"),
           "  tolk.set_dangerous_goods_ext [0+2] SetDangerousGoodsExtended",
           "    tolk [0+1] Command: 0x3e",
           "    tolk.set_dangerous_goods_ext.dangerousgoods_ext [1+1] DangerousGoodsExtended: 5"}},
      {"geonetworking trigger result", Bytes::hex("41 00"), {
           proto_line(2, "Geonetworking Trigger Result"),
           "  tolk.lumotrigger_result.result [0+2] VekaLumoTriggerResult",
           "    tolk [0+1] Command: 0x41",
           "    tolk.lumotrigger_result.result.code [1+1] Code: Failed (0x00)"}},
      {"geounicast of exactly 12 bytes", Bytes::hex("50 0102030405060708 003c 02"), {
           proto_line(12, "GeoUnicast Trigger"),
           "  tolk.lumo.geounicast [0+12] GenerateGeoUnicast",
           "    tolk [0+1] Command: 0x50",
           "    tolk.lumo.geoxxxcast.lumoaddress [1+8] LumoAddress: 0102030405060708",
           "    tolk.lumo.geoxxxcast.lifetime [9+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [11+1] TrafficClass: 2"}},
      {"geounicast, payload length 0", Bytes::hex("50 0102030405060708 003c 02 0000"), {
           proto_line(14, "GeoUnicast Trigger"),
           "  tolk.lumo.geounicast [0+14] GenerateGeoUnicast",
           "    tolk [0+1] Command: 0x50",
           "    tolk.lumo.geoxxxcast.lumoaddress [1+8] LumoAddress: 0102030405060708",
           "    tolk.lumo.geoxxxcast.lifetime [9+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [11+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.payloadlength [12+2] PayloadLength: 0"}},
      {"geounicast with payload", Bytes::hex("50 0102030405060708 ffff ff 0003 aabbcc"), {
           proto_line(17, "GeoUnicast Trigger"),
           "  tolk.lumo.geounicast [0+17] GenerateGeoUnicast",
           "    tolk [0+1] Command: 0x50",
           "    tolk.lumo.geoxxxcast.lumoaddress [1+8] LumoAddress: 0102030405060708",
           "    tolk.lumo.geoxxxcast.lifetime [9+2] Lifetime: 65535",
           "    tolk.lumo.geoxxxcast.trafficclass [11+1] TrafficClass: 255",
           "    tolk.lumo.geoxxxcast.payloadlength [12+2] PayloadLength: 3",
           "    tolk.lumo.geoxxxcast.payload [14+3] Payload: aabbcc"}},
      {"geobroadcast of 22 bytes ends after the angle", Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d"), {
           proto_line(22, "GeoBroadcast Trigger"),
           "  tolk.lumo.geobroadcast [0+22] GenerateGeoBroadcast",
           "    tolk [0+1] Command: 0x51",
           "    tolk.lumo.geoxxxcast.shape [1+1] Shape: Circle (0)",
           "    tolk.lumo.geoxxxcast.lifetime [2+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.reservedgeobroadcast [5+3] Reserved: 0",
           "    tolk.lumo.geoxxxcast.latitude [8+4] Latitude: 488573680",
           "    tolk.lumo.geoxxxcast.longitude [12+4] Longitude: 23456789",
           "    tolk.lumo.geoxxxcast.distanceA [16+2] DistanceA: 100",
           "    tolk.lumo.geoxxxcast.distanceB [18+2] DistanceB: 50",
           "    tolk.lumo.geoxxxcast.angle [20+2] Angle: 45"}},
      {"geoanycast with payload, unlisted shape", Bytes::hex("52 03 003c 02 000001 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd"), {
           proto_line(26, "GeoAnycast Trigger"),
           "  tolk.lumo.geoanycast [0+26] GenerateGeoAnycast",
           "    tolk [0+1] Command: 0x52",
           "    tolk.lumo.geoxxxcast.shape [1+1] Shape: 3",
           "    tolk.lumo.geoxxxcast.lifetime [2+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [4+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.reservedgeobroadcast [5+3] Reserved: 1",
           "    tolk.lumo.geoxxxcast.latitude [8+4] Latitude: 488573680",
           "    tolk.lumo.geoxxxcast.longitude [12+4] Longitude: 23456789",
           "    tolk.lumo.geoxxxcast.distanceA [16+2] DistanceA: 100",
           "    tolk.lumo.geoxxxcast.distanceB [18+2] DistanceB: 50",
           "    tolk.lumo.geoxxxcast.angle [20+2] Angle: 45",
           "    tolk.lumo.geoxxxcast.payloadlength [22+2] PayloadLength: 2",
           "    tolk.lumo.geoxxxcast.payload [24+2] Payload: abcd"}},
      {"geoshb with payload", Bytes::hex("53 02 0003 aabbcc"), {
           proto_line(7, "GeoSHB Trigger"),
           "  tolk.lumo.geoshb [0+7] GenerateGeoShb",
           "    tolk [0+1] Command: 0x53",
           "    tolk.lumo.geoxxxcast.trafficclass [1+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.payloadlength [2+2] PayloadLength: 3",
           "    tolk.lumo.geoxxxcast.payload [4+3] Payload: aabbcc"}},
      {"geonetworking indication, not handed on", Bytes::hex("55 0004 deadbeef"), {
           proto_line(7, "Geonetworking Event Indication"),
           "  tolk.lumo_event_indication [0+7] LUMOEventIndication",
           "    tolk [0+1] Command: 0x55",
           "    tolk.lumo_event_indication.length [1+2] Length: 4",
           "    tolk.lumo_event_indication.payload [3+4] Payload: deadbeef"}},
      {"map/spat trigger", Bytes::hex("a0 01"), {
           proto_line(2, "MAP/SPaT Event Trigger"),
           "  tolk.mapspat.trigger [0+2] VekaMapSpatTrigger ",
           "    tolk [0+1] Command: 0xa0",
           "    tolk.mapspat.trigger.event [1+1] Event: Generate a MAP message with new content (1)"}},
      {"map/spat trigger, unlisted event", Bytes::hex("a0 04"), {
           proto_line(2, "MAP/SPaT Event Trigger"),
           "  tolk.mapspat.trigger [0+2] VekaMapSpatTrigger ",
           "    tolk [0+1] Command: 0xa0",
           "    tolk.mapspat.trigger.event [1+1] Event: 4"}},
      {"map/spat trigger result, three bytes of four", Bytes::hex("a1 01 05 ff"), {
           proto_line(4, "MAP/SPaT Trigger Result"),
           "  tolk.mapspat.trigger_result [0+3] VekaMapSpatTriggerResult",
           "    tolk [0+1] Command: 0xa1",
           "    tolk.mapspat_result.result.code [1+1] Code: Succeed (0x01)",
           "    tolk.mapspat_result.result.msgc [2+1] Message Count: 5"}},
      {"cam indication of length 0", Bytes::hex("23 0000"), {
           proto_line(3, "Cam Event Indication"),
           "  tolk.cam_event_indication [0+3] CAMEventIndication",
           "    tolk [0+1] Command: 0x23",
           "    tolk.cam_event_indication_length [1+2] Length: 0"}},
      {"sarv indication of length 0", Bytes::hex("17 0000"), {
           proto_line(3, "Sarv Event Indication"),
           "  tolk.sarv_event_indication [0+3] SARVEventIndication",
           "    tolk [0+1] Command: 0x17",
           "    tolk.sarv_event_indication_length [1+2] Length: 0"}},
      {"unknown code 0x06", Bytes::hex("06 00"), {proto_line(2, "Unknown (0x06)")}, false, false},
      {"unknown code 0x20", Bytes::hex("20 00"), {proto_line(2, "Unknown (0x20)")}, false, false},
      {"unknown code 0xff", Bytes::hex("ff ff 00"), {proto_line(3, "Unknown (0xff)")}, false, false},
      {"one byte is refused", Bytes::hex("04"), {}, false, false},

      // Short datagrams: a fixed-size message fails at its container, a variable one after what fits.
      {"initialise cut", Bytes::hex("00 0102"), {proto_line(3, "Initialise")}, true},
      {"sarv update cut in the station id", Bytes::hex("12 c0 0000"), {
           proto_line(4, "Sarv Update"),
           "  tolk.sarv_event [0+4] VekaSarvEvent",
           "    tolk [0+1] Command: 0x12",
           "    tolk.sarv_event.flags [1+1] Flags: 0xc0",
           "      tolk.sarv_event.flags.vbit [1+1] 1... .... = V bit: 0x1",
           "      tolk.sarv_event.flags.sbit [1+1] .1.. .... = S bit: 0x1"}, true},
      {"sarv update, a-la-carte length past the end", Bytes::hex("12 00 00000001 0002 000000000000 000000 00 00 00 00 00 0000 0000 05 ab"), {
           proto_line(28, "Sarv Update"),
           "  tolk.sarv_event [0+28] VekaSarvEvent",
           "    tolk [0+1] Command: 0x12",
           "    tolk.sarv_event.flags [1+1] Flags: 0x00",
           "    tolk.sarv.station_id [2+4] StationID: 1",
           "    tolk.sarv.sequence_number [6+2] SequenceNumber: 2",
           "    tolk.sarv.detection_time [8+6] DetctionTime: 0",
           "    tolk.sarv.validity_duration [14+3] ValidityDuration: 0",
           "    tolk.sarv.flags.info_quality [17+1] InfoQuality: 0x00",
           "    tolk.sarv.flags.cause [18+1] Cause: 0",
           "    tolk.sarv.flags.subcause [19+1] SubCause: 0",
           "    tolk.sarv.flags.relevance_distance [20+1] RelevanceDistance: less than 50 m (0)",
           "    tolk.sarv.flags.relevance_traffic_direction [21+1] RelevanceTrafficDirection: all traffic directions (0)",
           "    tolk.sarv.flags.transmission_interval [22+2] TransmissionInterval: 0",
           "    tolk.sarv.flags.repetition_interval [24+2] RepetitionInterval: 0",
           "    tolk.sarv.flags.alacarte_length [26+1] alacarteLength: 5"}, true},
      {"geoshb of two bytes has no optional tail", Bytes::hex("53 02"), {
           proto_line(2, "GeoSHB Trigger"),
           "  tolk.lumo.geoshb [0+2] GenerateGeoShb",
           "    tolk [0+1] Command: 0x53",
           "    tolk.lumo.geoxxxcast.trafficclass [1+1] TrafficClass: 2"}, true},
      {"geounicast cut inside the payload length", Bytes::hex("50 0102030405060708 003c 02 00"), {
           proto_line(13, "GeoUnicast Trigger"),
           "  tolk.lumo.geounicast [0+13] GenerateGeoUnicast",
           "    tolk [0+1] Command: 0x50",
           "    tolk.lumo.geoxxxcast.lumoaddress [1+8] LumoAddress: 0102030405060708",
           "    tolk.lumo.geoxxxcast.lifetime [9+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [11+1] TrafficClass: 2"}, true},
      {"geounicast, payload length past the end", Bytes::hex("50 0102030405060708 003c 02 0004 aabb"), {
           proto_line(16, "GeoUnicast Trigger"),
           "  tolk.lumo.geounicast [0+16] GenerateGeoUnicast",
           "    tolk [0+1] Command: 0x50",
           "    tolk.lumo.geoxxxcast.lumoaddress [1+8] LumoAddress: 0102030405060708",
           "    tolk.lumo.geoxxxcast.lifetime [9+2] Lifetime: 60",
           "    tolk.lumo.geoxxxcast.trafficclass [11+1] TrafficClass: 2",
           "    tolk.lumo.geoxxxcast.payloadlength [12+2] PayloadLength: 4"}, true},
      {"indication of two bytes stops after the command", Bytes::hex("23 00"), {
           proto_line(2, "Cam Event Indication"),
           "  tolk.cam_event_indication [0+2] CAMEventIndication",
           "    tolk [0+1] Command: 0x23"}, true},
      {"indication length past the datagram", Bytes::hex("23 0010 aabb"), {
           proto_line(5, "Cam Event Indication"),
           "  tolk.cam_event_indication [0+5] CAMEventIndication",
           "    tolk [0+1] Command: 0x23",
           "    tolk.cam_event_indication_length [1+2] Length: 16"}, true},
  };
  // The table is built on the first call and lives until the program ends, so the reference may be
  // kept. Being const, it is not adapted in place for another prefix; renamed() returns a new list
  // instead.
  return cases;
}
// clang-format on

const std::vector<Cut>& shared_cuts() {
  // Complete messages for expect_cuts_marked(), which shortens them byte by byte. The second
  // member lists the lengths at which a shortened message is complete again because its optional
  // tail is gone. For 0x50 that is 1 + 8 + 2 + 1 = 12, just before the payload length; for 0x51
  // and 0x52 it is 1 + 1 + 2 + 1 + 3 + 4 + 4 + 2 + 2 + 2 = 22, just after the angle. 0x53 has no
  // such length, since its payload length is required. The two indications write the sample's size
  // in front of it as 16 bits, so a cut inside the sample leaves a length that points past the
  // end.
  static const std::vector<Cut> cuts = {
      {Bytes::hex("00 0102030405060708"), {}},
      {Bytes::hex("01 01"), {}},
      {Bytes::hex("02 ffffffff 80000000 80"), {}},
      {Bytes::hex("03 01"), {}},
      {Bytes::hex("05 01"), {}},
      {Bytes::hex("11 01 0000002a 0007"), {}},
      {Bytes::hex("12 ff 0000002a 0007 000000000100 000e10 07 03 01 07 03 03e8 0064 02 abcd"), {}},
      {Bytes::hex("13 00 00000001 0002"), {}},
      {Bytes::hex("14 00000001 0002"), {}},
      {Bytes::hex("15 01"), {}},
      {Bytes{0x17}.u16(static_cast<uint16_t>(samples::roadworks_sarv().size())).append(samples::roadworks_sarv()), {}},
      {Bytes::hex("21 01"), {}},
      {Bytes{0x23}.u16(static_cast<uint16_t>(samples::vehicle_cam().size())).append(samples::vehicle_cam()), {}},
      {Bytes::hex("30 ff38"), {}},
      {Bytes::hex("31 8000"), {}},
      {Bytes::hex("32 ff"), {}},
      {Bytes::hex("33 a5"), {}},
      {Bytes::hex("34 0e10"), {}},
      {Bytes::hex("35 01"), {}},
      {Bytes::hex("36 ff9c"), {}},
      {Bytes::hex("39 0f"), {}},
      {Bytes::hex("3a 07"), {}},
      {Bytes::hex("3b ff"), {}},
      {Bytes::hex("3d 12"), {}},
      {Bytes::hex("3e 05"), {}},
      {Bytes::hex("3f c0"), {}},
      {Bytes::hex("41 00"), {}},
      {Bytes::hex("50 0102030405060708 003c 02 0003 aabbcc"), {12}},
      {Bytes::hex("51 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd"), {22}},
      {Bytes::hex("52 00 003c 02 000000 1d1f0af0 0165ec15 0064 0032 002d 0002 abcd"), {22}},
      {Bytes::hex("53 02 0003 aabbcc"), {}},
      {Bytes::hex("55 0004 deadbeef"), {}},
      {Bytes::hex("a0 01"), {}},
      {Bytes::hex("a1 01 05"), {}},
  };
  return cuts;
}

// Checks one decoded frame against its case. The lines come as a separate argument so that the
// caller can pass them renamed to match the prefix, while the flags and the name are still read
// from the case. A case that is taken and not malformed must bring at least one line, and the
// first has to be the protocol line, because the column check below reads it.
void expect_case(const Frame& f, const Case& c, const std::string& prefix, const std::vector<std::string>& lines) {
  SCOPED_TRACE(c.what);
  ITS_TRACE_FRAME(f);
  EXPECT_TREE(f, prefix, lines);
  // Checked in both directions: a complete message that gets marked fails just as a short one that
  // does not.
  EXPECT_EQ(f.malformed(), c.malformed);
  if (!c.taken) {
    // Bytes that are not taken end up in Wireshark's generic data dissector, which shows them as
    // data.data. Unknown command codes expect this in addition to their protocol line; the
    // one-byte datagram expects it with no protocol line at all.
    EXPECT_HAS_FIELD(f, "data.data");
  } else {
    // A taken message leaves nothing to the generic data dissector, even when it is malformed or
    // has spare bytes behind its container.
    EXPECT_NO_FIELD(f, "data.data");
  }
  // Wireshark may dissect a packet without building a tree, for instance when just the columns are
  // needed, and may dissect it more than once. The protocol and info columns have to come out the
  // same in those runs, so column text that is set inside tree-only code, or that depends on an
  // earlier pass, shows up here.
  EXPECT_EQ(f.protocol_no_tree, f.protocol);
  EXPECT_EQ(f.info_no_tree, f.info);
  EXPECT_EQ(f.protocol_two_pass, f.protocol);
  EXPECT_EQ(f.info_two_pass, f.info);
  // The content of the columns is pinned just for well-formed, taken messages; for the others it
  // is enough that the runs agree. The 10 added below is the length of "protocol: ", so the line
  // from proto_line(9, "Initialise") leaves "Initialise" to compare.
  if (c.taken && !c.malformed) {
    // The command's text as the protocol item shows it; a result adds its code's text.
    const std::string shown = lines.front().substr(lines.front().find("protocol: ") + 10);
    EXPECT_EQ(f.protocol, "UpperTester Protocol");
    // Compares the start of the info column alone, as more text may follow. An info text that is
    // too short fails as a plain mismatch, because substr() clamps the length and does not throw.
    EXPECT_EQ(f.info.substr(0, shown.size()), shown);
  }
}

// Shortens every message to each length from two bytes up to one less than its full size and
// checks that the result is marked malformed, unless the case lists that length as complete. The
// nine-byte initialise message gives seven frames, of 2 to 8 bytes. The three vectors run in
// parallel: index i holds the frame, its description and the expectation for the same cut, so they
// must be filled together.
void expect_cuts_marked(const Run& run, const std::string& prefix, const std::vector<Cut>& cuts) {
  std::vector<Bytes> frames;
  std::vector<std::string> what;
  std::vector<bool> whole;
  for (const auto& c : cuts) {
    // Starts at two because a single byte is refused and would have no protocol item to look for.
    // It stops before the full size, so a two-byte message adds no frames.
    for (size_t n = 2; n < c.message.size(); ++n) {
      frames.push_back(datagram(c.message.prefix(n)));
      what.push_back(c.message.to_hex() + " cut to " + std::to_string(n));
      // For the geounicast message, a cut to 12 is found in its list and must not be marked, while
      // 11 and 13 are absent and must be: one lacks the traffic class, the other holds half a
      // payload length.
      whole.push_back(std::find(c.whole_at.begin(), c.whole_at.end(), n) != c.whole_at.end());
    }
  }
  // All cuts go through one decode, which spares a run for each frame. Results are matched to the
  // expectations by position alone.
  const Decoded d = decode(frames, run);
  // A fatal check that leaves the function here, since the loop below indexes the other vectors by
  // result number and a different count would pair frames with the wrong expectation or read past
  // the end.
  ASSERT_EQ(d.size(), frames.size());
  for (size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(what[i]);
    ITS_TRACE_FRAME(d[i]);
    // Covers both outcomes at once: an incomplete cut must be marked, and a complete one must not.
    EXPECT_EQ(d[i].malformed(), !whole[i]);
    // Holds for malformed frames as well: running out of bytes may cost later fields but not the
    // item that tells which protocol was tried.
    EXPECT_TRUE(d[i].has(prefix)) << "the protocol item stays";
    // An abandoned dissection has to leave the same columns with and without a tree, and on a
    // second pass. Code that sets a column only after reading a field can differ here when that
    // field is cut off.
    EXPECT_EQ(d[i].protocol_no_tree, d[i].protocol);
    EXPECT_EQ(d[i].info_no_tree, d[i].info);
    EXPECT_EQ(d[i].protocol_two_pass, d[i].protocol);
    EXPECT_EQ(d[i].info_two_pass, d[i].info);
  }
}

// Decodes every given code with random bytes behind it, four frames per code. What the fields show
// is not compared, and neither is the malformed mark, as a random tail may or may not form a
// complete message. What counts is that the run gets through and the protocol item is there.
void expect_random_tails_survive(const Run& run, const std::string& prefix, const std::vector<uint8_t>& codes) {
  // A fixed seed lets a failure be repeated. The engine's numbers are set by the C++ standard but
  // the distributions' results are not, so the bytes may differ between standard libraries. All
  // frames draw from this one engine; adding a code or a copy changes the frames that come after
  // it.
  std::mt19937 random(20261224);
  // At least one byte follows the code, giving datagrams of 2 to 41 bytes. A tail of zero would
  // make a one-byte datagram, which is refused and would fail the check for the protocol item.
  std::uniform_int_distribution<int> length(1, 40);
  // Drawn as int and narrowed later, because the standard does not allow uint8_t as the type of
  // this distribution.
  std::uniform_int_distribution<int> octet(0, 255);
  std::vector<Bytes> frames;
  for (uint8_t code : codes) {
    for (int copy = 0; copy < 4; ++copy) {
      Bytes b{code};
      // The length is drawn once, before the loop's first byte, and then counted down. Drawing it
      // in the loop condition would change the bound on every turn.
      for (int n = length(random); n > 0; --n) b.u8(static_cast<uint8_t>(octet(random)));
      frames.push_back(datagram(b));
    }
  }
  // decode() fails on any crash, hang or complaint of the host.
  const Decoded d = decode(frames, run);
  // Fatal, so that a frame missing from the output is reported as a wrong count before any single
  // frame is judged.
  ASSERT_EQ(d.size(), frames.size());
  for (size_t i = 0; i < d.size(); ++i) {
    ITS_TRACE_FRAME(d[i]);
    EXPECT_TRUE(d[i].has(prefix));
  }
}

// Applies a display filter to the frames and tells which ones pass, together with one field's
// value. A result such as "3 42" means that frame 3 was kept and its field reads 42. Frame numbers
// count from 1, so they are one more than the index in the vector passed in.
std::vector<std::string> kept_with_field(const Run& run, const std::vector<Bytes>& frames, const std::string& filter,
                                         const std::string& field) {
  // With "-T fields", tshark prints one line per kept frame, the columns separated by tabs. A
  // field that occurs several times in a frame is joined with commas into one column by default.
  const Output o = tshark_raw(run, {"-r", "{pcap}", "-Y", filter, "-T", "fields", "-e", "frame.number", "-e", field},
                              frames);
  // Any text on stderr counts as a failure, even with exit status 0. An empty list is also the
  // proper answer when the filter keeps nothing, so the failure is recorded here; otherwise a
  // caller expecting no frames would pass on a filter that tshark rejected.
  if (o.status != 0 || !o.err.empty()) {
    ADD_FAILURE() << filter << ": " << o.err;
    return {};
  }
  std::vector<std::string> out;
  for (const auto& l : split(o.out, '\n')) {
    // Blank pieces, such as the one behind the last newline, are skipped before the columns are
    // read, since they have no second column to index.
    if (!l.empty()) out.push_back(split(l, '\t')[0] + " " + split(l, '\t')[1]);
  }
  return out;
}

// Returns the fields registered under one filter name, one line per field with five columns joined
// by " | ". The name travels to the field probe in an environment variable, and the probe's rows
// are then picked out of the plugin listing by their tags. The environment belongs to the whole
// process, so two calls must not overlap in different threads.
std::vector<std::string> registered(const Run& run, const std::string& filter_name) {
  // Set before tshark starts, so that the new process inherits it; the last argument overwrites a
  // value that is already there.
  setenv("ITS_FIELD_PROBE", filter_name.c_str(), 1);
  std::vector<std::string> lines;
  // The variable has to be gone on both ways out. If an exception left it set, later tshark runs
  // in the same test program would still carry this request.
  try {
    lines = tshark_lines(run, {"-G", "plugins"});
  } catch (...) {
    unsetenv("ITS_FIELD_PROBE");
    throw;
  }
  unsetenv("ITS_FIELD_PROBE");
  std::vector<std::string> out;
  bool ended = false;
  for (const auto& l : lines) {
    const auto c = split(l, '\t');
    // Keeps the five columns behind the tag; further columns are ignored and rows with fewer than
    // six in total are passed over. Other rows of the plugin listing do not carry the tag and drop
    // out.
    if (c[0] == "PROBE-F" && c.size() >= 6) out.push_back(c[1] + " | " + c[2] + " | " + c[3] + " | " + c[4] + " | " + c[5]);
    // The closing row must name the protocol that was asked for, so a row for a different one does
    // not count as the answer.
    if (c[0] == "PROBE-P" && c.size() == 3 && c[1] == filter_name) ended = true;
  }
  // Tells a protocol that registers no fields, which returns an empty list, from a probe that did
  // not run or did not finish. Without this, both would look like an empty registration, and a
  // comparison of two such lists would pass for no reason.
  if (!ended) throw std::runtime_error("the field probe printed nothing for " + filter_name);
  return out;
}

}  // namespace its::test::upper_tester
