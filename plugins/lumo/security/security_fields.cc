// Fields, subtrees and expert items of the security envelope: secured packet and
// security header, certificates and signer information, trailer, keys and encodings.
#include "lumo/lumo.h"
#include "lumo/security/security_fields.h"

#include <epan/expert.h>
#include <epan/packet.h>

namespace lumo::security {

// Holds the indices the security decoders add items with, the texts that name coded values, and
// the tables that hand both to the host. Each index starts at -1 and gets its real value when
// register_security_fields() passes the row holding its address to the host, so registration must
// come before the first dissection. A new field needs three matching places: the extern
// declaration in the header, the definition here and a row in security_fields. Without the row the
// index stays at -1, and the host reports a dissector bug when an item is added with it.
int hf_secdata = -1;
int hf_sh = -1;
// Shows the decoded number, not the raw bytes, because the leading bits of a variable-length
// integer give its size. Bytes 81 05 have size 2 and the value 0x8105 & 0x3FFF = 261, so the item
// covers two bytes and reads 261.
int hf_sh_len = -1;
int hf_sh_headers = -1;
int hf_sh_header_type = -1;
// Serves header field types 0 and 1; type 1 adds hf_sh_gentime_stddev for the byte after the time.
// It is registered as a plain 64-bit integer, so a display filter compares it with a count, not
// with a date.
int hf_sh_gentime = -1;
int hf_sh_gentime_stddev = -1;
int hf_sh_exptime = -1;
int hf_sh_elev = -1;
// The 24-bit type matches the three bytes dissect_certificate_digests() gives each digest. A count
// of 7 yields two of these items, and the one byte left over goes to hf_st_opaque.
int hf_sh_hashedid3 = -1;
int hf_sh_itsaid = -1;
int hf_sh_pl_len = -1;
int hf_sh_pl_type = -1;
int hf_sh_pl_datalen = -1;

// Not for certificates alone: dissect_secured_packet() shows the first byte of the secured packet
// with it, so a changed label or type shows up there too.
int hf_sh_version = -1;
int hf_sh_certchain = -1;
int hf_sh_certchain_length = -1;
int hf_sh_starttime = -1;
// Has the same label as hf_sh_starttime but a filter name of its own, so a filter can tell the two
// apart. hf_sh_endtime and hf_sh_startendtime are paired in the same way.
int hf_sh_startduration = -1;
int hf_sh_duration = -1;
int hf_sh_endtime = -1;
int hf_sh_startendtime = -1;
int hf_sh_hashedid8 = -1;
int hf_sh_signinfotype = -1;
int hf_sh_subjecttype = -1;
int hf_sh_subjectattrtype = -1;
int hf_sh_validityrestrtype = -1;
int hf_sh_assurelev = -1;
// This and the next two fields split one byte by the masks 0xE0, 0x1C and 0x03, which cover its
// eight bits without overlap. The host shifts each masked value down: 0xA2 reads as levels 5,
// reserved 0 and confidence 2.
int hf_sh_assurelev_lbits = -1;
int hf_sh_assurelev_rbits = -1;
int hf_sh_assurelev_cbits = -1;
int hf_sh_georegion = -1;
int hf_sh_georegion_radius = -1;
int hf_sh_georegion_dict = -1;
int hf_sh_georegion_id = -1;
int hf_sh_georegion_local = -1;
int hf_sh_pk_algo = -1;
int hf_sh_cert = -1;
int hf_st_aid = -1;
int hf_sh_maxprio = -1;
int hf_sh_subjectattrlen = -1;

int hf_sh_pubkey = -1;
int hf_sh_sig = -1;
int hf_sh_2dlocation = -1;
int hf_sh_3dlocation = -1;
// Also shows the leading integer of a trust data header field, where no hf_st_opaque item follows,
// so a filter on it matches more than the lengths of opaque strings.
int hf_st_opaquelen = -1;
int hf_st = -1;
int hf_st_len = -1;
int hf_st_type = -1;
int hf_st_pka = -1;
int hf_st_symmalgo = -1;
int hf_st_eccpointtype = -1;
int hf_st_opaque = -1;

// The host fills these through security_subtrees and keeps the expanded or collapsed state of the
// details pane by index. An index missing from that array stays at -1, which
// proto_item_add_subtree() rejects for a real item.
int ett_secure_header = -1;
int ett_header_fields = -1;
int ett_certificate = -1;
int ett_certificate_chain = -1;
int ett_public_key = -1;
int ett_signature = -1;
int ett_2d_location = -1;
int ett_3d_location = -1;
int ett_assurance_level = -1;
int ett_secure_trailer = -1;

// An entry that consumes nothing would leave a list loop at the same offset, hence the end of the
// list that the message reports. dissect_header_fields() does without it, since it steps past a
// type byte in each round even when the content has size 0.
expert_field ei_no_progress = EI_INIT;
expert_field ei_certificate_depth = EI_INIT;

namespace {

// The numbers repeat HeaderFieldType in secured_packet.cc, so change both together: the enum picks
// the decoder, this table only the name. The lookup ends at the null text, not at the value 0, so
// the last row does not clash with entry 0; without that row the search would run past the array.
const value_string header_field_type_texts[] = {
    {0, "Generation Time"},
    {1, "Generation Time with Confidence"},
    {2, "Expiration"},
    {3, "Generation Location"},
    {4, "Request Unrecognised Certificate"},
    {5, "Its AID"},
    {6, "Trust Data"},
    {7, "Certificate Request"},
    {128, "Signer Info"},
    {129, "Encryption Parameters"},
    {130, "Recipient Info"},
    {0, nullptr},
};

// An AID is a variable-length integer of up to 28 bits. One without a row here still shows its
// number, marked as unknown.
const value_string its_aid_texts[] = {
    {36, "CAM"},
    {37, "SARV"},
    {0, nullptr},
};

// Names only: dissect_secured_packet() does not branch on the payload type.
const value_string payload_type_texts[] = {
    {0, "unsecured"},
    {1, "signed"},
    {2, "encrypted"},
    {3, "signed external"},
    {4, "signed and encrypted"},
    {0, nullptr},
};

const value_string signer_info_type_texts[] = {
    {0, "self"},
    {1, "certificate digest with SHA256"},
    {2, "certificate"},
    {3, "certificate chain"},
    {4, "certificate digest with other alg"},
    {0, nullptr},
};

const value_string subject_type_texts[] = {
    {0, "enrollment credential"},
    {1, "authorization ticket"},
    {2, "authorization authority"},
    {3, "enrollment authority"},
    {4, "root ca"},
    {5, "crl signer"},
    {0, nullptr},
};

// The jump from 3 to 32 needs no filler rows, because the host compares values row by row instead
// of indexing the array. A value of 10 just finds no name.
const value_string subject_attribute_type_texts[] = {
    {0, "verification key"},
    {1, "encryption key"},
    {2, "assurance level"},
    {3, "reconstruction value"},
    {32, "its aid list"},
    {33, "its aid ssp list"},
    {34, "priority its aid list"},
    {35, "priority ssp list"},
    {0, nullptr},
};

const value_string validity_restriction_type_texts[] = {
    {0, "time end"},
    {1, "time start and end"},
    {2, "time start and duration"},
    {3, "region"},
    {0, nullptr},
};

const value_string region_type_texts[] = {
    {0, "none"},
    {1, "circle"},
    {2, "rectangle"},
    {3, "polygon"},
    {4, "id"},
    {0, nullptr},
};

const value_string region_dictionary_texts[] = {
    {0, "iso_3166_1"},
    {1, "un_stats"},
    {0, nullptr},
};

// Types 2 and 3 carry the lowest bit of y in their own lowest bit: 2 & 1 = 0 and 3 & 1 = 1. There
// is no row for 1, so it shows as unknown.
const value_string ecc_point_type_texts[] = {
    {0, "x-coordinate only"},
    {2, "compressed lsb y-0"},
    {3, "compressed lsb y-1"},
    {4, "uncompressed"},
    {0, nullptr},
};

// Shared by hf_sh_pk_algo and hf_st_pka, so a new row names the algorithm under both filter names.
const value_string public_key_algorithm_texts[] = {
    {0, "ecdsa nistp256 with sha256"},
    {1, "ecdsa nistp256"},
    {0, nullptr},
};

const value_string symmetric_algorithm_texts[] = {
    {0, "aes 128 ccm"},
    {0, nullptr},
};

const value_string trailer_type_texts[] = {
    {0, "signer info (DRAFT!)"},
    {1, "signature"},
    {2, "recipient info (DRAFT!)"},
    {3, "encryption parameters (DRAFT!)"},
    {0, nullptr},
};

// The host keeps pointers into this array and writes to its rows, so it must stay non-const and
// live as long as the program. Row order is free, as each row carries the address of its index.
// Type and base must agree, for example FT_NONE with BASE_NONE, or the host aborts at
// registration. Saved filters depend on the "lumo." names.
hf_register_info security_fields[] = {
    // Secured packet and security header.
    {&hf_secdata, {"Secured Data", "lumo.secdata", FT_BYTES, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh, {"Secure Header", "lumo.sh", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_len, {"Header Length", "lumo.sh.len", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_headers, {"Header Fields", "lumo.sh.headers", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_header_type,
     {"Header Field", "lumo.sh.header.type", FT_UINT8, BASE_DEC, VALS(header_field_type_texts), 0, nullptr,
      HFILL}},
    {&hf_sh_gentime, {"Generation Time", "lumo.sh.gentime", FT_UINT64, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_gentime_stddev,
     {"Std Dev", "lumo.sh.gentime.stddev", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_exptime, {"Expiration Time", "lumo.sh.exptime", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_elev, {"Elevation", "lumo.sh.elev", FT_UINT16, BASE_HEX, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_hashedid3, {"HashedId3", "lumo.sh.hashedid3", FT_UINT24, BASE_HEX, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_itsaid, {"Its AID", "lumo.sh.itsaid", FT_UINT32, BASE_DEC, VALS(its_aid_texts), 0, nullptr, HFILL}},
    {&hf_sh_pl_len, {"Payload Length", "lumo.sh.pl.len", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_pl_type,
     {"Payload Type", "lumo.sh.pl.type", FT_UINT8, BASE_DEC, VALS(payload_type_texts), 0, nullptr, HFILL}},
    {&hf_sh_pl_datalen,
     {"Payload Data Length", "lumo.sh.pl.datalen", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},

    // Certificates and signer information.
    {&hf_sh_version, {"Version", "lumo.sh.version", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_certchain,
     {"Certificates Chain", "lumo.sh.certchain", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_certchain_length,
     {"Certificates Chain Length", "lumo.sh.certchain.length", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_starttime, {"Start Time", "lumo.sh.starttime", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_startduration,
     {"Start Time", "lumo.sh.startduration", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_duration, {"Duration", "lumo.sh.duration", FT_UINT16, BASE_HEX, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_endtime, {"End Time", "lumo.sh.endtime", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_startendtime,
     {"End Time", "lumo.sh.startendtime", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_hashedid8, {"HashedId8", "lumo.sh.hashedid8", FT_UINT64, BASE_HEX, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_signinfotype,
     {"SignerInfo Type", "lumo.sh.signinfotype", FT_UINT8, BASE_DEC, VALS(signer_info_type_texts), 0, nullptr,
      HFILL}},
    {&hf_sh_subjecttype,
     {"Subject Info", "lumo.sh.subjecttype", FT_UINT8, BASE_DEC, VALS(subject_type_texts), 0, nullptr, HFILL}},
    {&hf_sh_subjectattrtype,
     {"Subject Attribute", "lumo.sh.subjectattrtype", FT_UINT8, BASE_DEC, VALS(subject_attribute_type_texts), 0,
      nullptr, HFILL}},
    {&hf_sh_validityrestrtype,
     {"Validity Restriction", "lumo.sh.validityrestrtype", FT_UINT8, BASE_DEC,
      VALS(validity_restriction_type_texts), 0, nullptr, HFILL}},
    {&hf_sh_assurelev, {"Assurance Level", "lumo.sh.assurelev", FT_UINT8, BASE_HEX, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_assurelev_lbits,
     {"Levels bits", "lumo.sh.assurelev.flags.lbits", FT_UINT8, BASE_HEX, nullptr, 0xE0, nullptr, HFILL}},
    {&hf_sh_assurelev_rbits,
     {"Reserved bits", "lumo.sh.assurelev.flags.rbits", FT_UINT8, BASE_HEX, nullptr, 0x1C, nullptr, HFILL}},
    {&hf_sh_assurelev_cbits,
     {"Confidence bits", "lumo.sh.assurelev.flags.cbits", FT_UINT8, BASE_HEX, nullptr, 0x03, nullptr, HFILL}},
    {&hf_sh_georegion,
     {"Geographic Region", "lumo.sh.georegion", FT_UINT8, BASE_DEC, VALS(region_type_texts), 0, nullptr, HFILL}},
    {&hf_sh_georegion_radius,
     {"Circle Radius", "lumo.sh.georegion.radius", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_georegion_dict,
     {"Region Dictionary", "lumo.sh.georegion.dict", FT_UINT8, BASE_DEC, VALS(region_dictionary_texts), 0, nullptr,
      HFILL}},
    {&hf_sh_georegion_id,
     {"Region Identifier", "lumo.sh.georegion.id", FT_UINT16, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_georegion_local,
     {"Local Region", "lumo.sh.georegion.local", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_pk_algo,
     {"Public Key Alg", "lumo.sh.pk.algo", FT_UINT8, BASE_DEC, VALS(public_key_algorithm_texts), 0, nullptr,
      HFILL}},
    {&hf_sh_cert, {"Certificate", "lumo.sh.cert", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_st_aid, {"AID", "lumo.st.aid", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_maxprio, {"AID max priority", "lumo.sh.maxprio", FT_UINT8, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_subjectattrlen,
     {"Subject Attr Len", "lumo.sh.subjectattrlen", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},

    // Trailer, keys and encodings.
    {&hf_sh_pubkey, {"Public Key", "lumo.sh.pubkey", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_sig, {"Signature", "lumo.sh.sig", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_2dlocation, {"2DLocation", "lumo.sh.2dlocation", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_sh_3dlocation, {"3DLocation", "lumo.sh.3dlocation", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_st_opaquelen, {"Length", "lumo.st.opaquelen", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_st, {"Secure Trailer", "lumo.st", FT_NONE, BASE_NONE, nullptr, 0, nullptr, HFILL}},
    {&hf_st_len, {"Trailer Length", "lumo.st.len", FT_UINT32, BASE_DEC, nullptr, 0, nullptr, HFILL}},
    {&hf_st_type, {"Trailer Type", "lumo.st.type", FT_UINT8, BASE_DEC, VALS(trailer_type_texts), 0, nullptr, HFILL}},
    {&hf_st_pka,
     {"Public Key Alg", "lumo.st.pka", FT_UINT8, BASE_DEC, VALS(public_key_algorithm_texts), 0, nullptr, HFILL}},
    {&hf_st_symmalgo,
     {"Symmetric Algorithm", "lumo.st.symmalgo", FT_UINT8, BASE_DEC, VALS(symmetric_algorithm_texts), 0, nullptr,
      HFILL}},
    {&hf_st_eccpointtype,
     {"ECC Point Type", "lumo.st.eccpointtype", FT_UINT8, BASE_DEC, VALS(ecc_point_type_texts), 0, nullptr,
      HFILL}},
    {&hf_st_opaque, {"Opaque", "lumo.st.opaque", FT_BYTES, BASE_NONE, nullptr, 0, nullptr, HFILL}},
};

// Holds addresses, not values, so that the host can write each new index back into its variable.
gint *security_subtrees[] = {
    &ett_secure_header, &ett_header_fields, &ett_certificate, &ett_certificate_chain, &ett_public_key,
    &ett_signature,     &ett_2d_location,   &ett_3d_location, &ett_assurance_level,   &ett_secure_trailer,
};

// Both conditions are warnings in the malformed group, and their names work as display filters
// like those of fields.
ei_register_info security_experts[] = {
    {&ei_no_progress,
     {"lumo.expert.no_progress", PI_MALFORMED, PI_WARN, "List entry consumed no bytes; list ended", EXPFILL}},
    {&ei_certificate_depth,
     {"lumo.expert.cert_depth", PI_MALFORMED, PI_WARN, "Certificates nested too deeply; decoding stopped",
      EXPFILL}},
};

}  // namespace
}  // namespace lumo::security

// Stays in the global namespace with exactly this signature, so that it replaces the weak empty
// function in security_pending.cc at link time. Under another name or signature the weak one could
// be linked instead, and the indices would stay at -1.
void register_security_fields() {
  using namespace lumo::security;
  // proto_lumo must already be registered, since the fields are attached to that protocol.
  // array_length counts real rows, so these arrays take no closing null row, unlike the value
  // tables.
  proto_register_field_array(proto_lumo, security_fields, array_length(security_fields));
  proto_register_subtree_array(security_subtrees, array_length(security_subtrees));
  // The expert items need this module handle, so it has to be obtained before they are registered.
  expert_module_t *experts = expert_register_protocol(proto_lumo);
  expert_register_field_array(experts, security_experts, array_length(security_experts));
}
