// Field, subtree and expert indices of the security envelope, filled by the host when
// register_security_fields() (declared in lumo/lumo.h) hands them over under proto_lumo.
#pragma once

#include <epan/expert.h>

namespace lumo::security {

// Secured packet and security header.
extern int hf_secdata;
// Created one byte long and stretched once the payload length has been read, so it ends where the
// inner packet begins.
extern int hf_sh;
extern int hf_sh_len;
extern int hf_sh_headers;
extern int hf_sh_header_type;
extern int hf_sh_gentime;
extern int hf_sh_gentime_stddev;
extern int hf_sh_exptime;
extern int hf_sh_elev;
extern int hf_sh_hashedid3;
extern int hf_sh_itsaid;
extern int hf_sh_pl_len;
extern int hf_sh_pl_type;
// The declared size, not what was captured. With 300 declared and 120 bytes captured,
// dissect_inner_packet() builds a buffer that holds 120 bytes and reports 300.
extern int hf_sh_pl_datalen;

// Certificates and signer information.
extern int hf_sh_version;
extern int hf_sh_certchain;
extern int hf_sh_certchain_length;
extern int hf_sh_starttime;
extern int hf_sh_startduration;
extern int hf_sh_duration;
extern int hf_sh_endtime;
extern int hf_sh_startendtime;
extern int hf_sh_hashedid8;
extern int hf_sh_signinfotype;
extern int hf_sh_subjecttype;
extern int hf_sh_subjectattrtype;
extern int hf_sh_validityrestrtype;
extern int hf_sh_assurelev;
extern int hf_sh_assurelev_lbits;
extern int hf_sh_assurelev_rbits;
extern int hf_sh_assurelev_cbits;
extern int hf_sh_georegion;
extern int hf_sh_georegion_radius;
extern int hf_sh_georegion_dict;
extern int hf_sh_georegion_id;
extern int hf_sh_georegion_local;
extern int hf_sh_pk_algo;
extern int hf_sh_cert;
extern int hf_st_aid;
extern int hf_sh_maxprio;
extern int hf_sh_subjectattrlen;

// Trailer, keys and encodings.
extern int hf_sh_pubkey;
extern int hf_sh_sig;
extern int hf_sh_2dlocation;
extern int hf_sh_3dlocation;
extern int hf_st_opaquelen;
extern int hf_st;
extern int hf_st_len;
extern int hf_st_type;
extern int hf_st_pka;
extern int hf_st_symmalgo;
extern int hf_st_eccpointtype;
extern int hf_st_opaque;

// Each index stands for a kind of subtree, not for one item, so subtrees opened with the same
// index share their expanded state. A new one also needs its definition and an entry in
// security_subtrees.
extern int ett_secure_header;
extern int ett_header_fields;
extern int ett_certificate;
extern int ett_certificate_chain;
extern int ett_public_key;
extern int ett_signature;
extern int ett_2d_location;
extern int ett_3d_location;
extern int ett_assurance_level;
extern int ett_secure_trailer;

// Structures rather than plain integers, which is why this header includes epan/expert.h. Expert
// calls take their address, and registration fills them in through security_experts.
extern expert_field ei_no_progress;
extern expert_field ei_certificate_depth;

}  // namespace lumo::security
