/*
 * Ties the secured-packet decoder to signature checking: it owns the preferences, the certificate
 * store and the results kept per frame, and turns a result into tree items, expert infos and
 * statistics data. On the first pass the decoder hands over the certificates of each message, and
 * once the trailer is read it asks for the frame's result. That result comes from the kept ones or
 * is computed on demand, then goes to the statistics record before the items are added.
 * Registration has to run first, since it fills in the field ids. The store and the results are
 * shared by all frames, and the init and cleanup routines drop what belongs to one capture.
 */
#include "lumo/security/signature_verification.h"

#include <cstring>
#include <string>

#include <epan/expert.h>
#include <wsutil/report_message.h>

#include "common/experts.h"
#include "common/host_compat.h"
#include "common/tree_items.h"
#include "lumo/lumo.h"
#include "lumo/packet_tap.h"
#include "lumo/security/certificate_store.h"
#include "lumo/security/frame_results.h"
#include "lumo/security/tai_time.h"
#include "lumo/security/verification.h"

namespace lumo::security {
namespace {

its_host_bool verify_signatures_pref = TRUE;
const char *trusted_certificates_pref = "";
// An int and not a TimeSource, because the host writes an enum preference through an int pointer;
// clock_of casts it back, so validity_time_values may hold TimeSource values only.
int validity_time_pref = static_cast<int>(TimeSource::generation_time);

const enum_val_t validity_time_values[] = {
    {"generation", "The message's generation time", static_cast<int>(TimeSource::generation_time)},
    {"capture", "The capture time", static_cast<int>(TimeSource::capture_time)},
    {nullptr, nullptr, 0},
};

int hf_st_verify = -1;
int hf_st_verify_signer = -1;
int hf_st_verify_chain = -1;
int hf_st_verify_cert_in = -1;

expert_field ei_signature_invalid = EI_INIT;
expert_field ei_signer_unknown = EI_INIT;
expert_field ei_chain_invalid = EI_INIT;
expert_field ei_no_trusted_root = EI_INIT;
expert_field ei_outside_validity = EI_INIT;
expert_field ei_region_not_checked = EI_INIT;

// The keys are looked up with SignatureResult cast to an integer, so this table and that
// enumeration have to change together.
const value_string signature_result_texts[] = {
    {0, "Valid"}, {1, "Invalid"}, {2, "Signer unknown"}, {3, "Not verifiable"}, {0, nullptr},
};

// Keyed by ChainResult cast to an integer, under the same condition.
const value_string chain_result_texts[] = {
    {0, "Trusted"}, {1, "No trusted root"}, {2, "Invalid"}, {3, "Outside validity"}, {0, nullptr},
};

hf_register_info verification_fields[] = {
    {&hf_st_verify,
     {"Signature Verification", "lumo.st.verify", FT_UINT8, BASE_DEC, VALS(signature_result_texts), 0, nullptr,
      HFILL}},
    {&hf_st_verify_signer,
     {"Signer Certificate", "lumo.st.verify.signer", FT_BYTES, BASE_NONE, nullptr, 0,
      "HashedId8 of the certificate that signed the message", HFILL}},
    {&hf_st_verify_chain,
     {"Certificate Chain", "lumo.st.verify.chain", FT_UINT8, BASE_DEC, VALS(chain_result_texts), 0, nullptr,
      HFILL}},
    {&hf_st_verify_cert_in,
     {"Certificate In", "lumo.st.verify.cert_in", FT_FRAMENUM, BASE_NONE, nullptr, 0,
      "The frame where the signer's certificate was first seen", HFILL}},
};

ei_register_info verification_experts[] = {
    {&ei_signature_invalid,
     {"lumo.expert.signature_invalid", PI_SECURITY, PI_WARN, "Signature Verification: Invalid", EXPFILL}},
    {&ei_signer_unknown,
     {"lumo.expert.signer_unknown", PI_SECURITY, PI_NOTE, "Signature Verification: Signer unknown", EXPFILL}},
    {&ei_chain_invalid,
     {"lumo.expert.chain_invalid", PI_SECURITY, PI_WARN, "Certificate Chain: Invalid", EXPFILL}},
    {&ei_no_trusted_root,
     {"lumo.expert.no_trusted_root", PI_SECURITY, PI_NOTE, "Certificate Chain: No trusted root", EXPFILL}},
    {&ei_outside_validity,
     {"lumo.expert.outside_validity", PI_SECURITY, PI_NOTE, "Certificate Chain: Outside validity", EXPFILL}},
    // Polygons and identified regions are not compared: the chain's verdict leaves them out.
    {&ei_region_not_checked,
     {"lumo.expert.region_not_checked", PI_SECURITY, PI_CHAT, "Certificate Chain: region not checked", EXPFILL}},
};

// Lives for the whole run: a new capture forgets what the frames taught, and the trust part
// is read again when its folder changed.
CertificateStore &certificate_store() {
  // Created at first use and not deleted here, so no destructor runs at exit and the returned
  // reference stays valid for the whole run.
  static auto *store = new CertificateStore;
  return *store;
}

FrameResults &frame_results() {
  static auto *results = new FrameResults;
  return *results;
}

// The folder the trust part was read from.
std::string &loaded_trust_folder() {
  static auto *folder = new std::string;
  return *folder;
}

// Compares the path alone: files changed inside the same folder are read only after the preference
// names another one. A null preference counts as an empty path.
void reload_trust_store_if_changed() {
  const std::string folder = trusted_certificates_pref != nullptr ? trusted_certificates_pref : "";
  if (folder == loaded_trust_folder()) return;
  CertificateStore &store = certificate_store();
  // Cleared before the test for an empty path, so that emptying the preference also drops the
  // certificates of the earlier folder.
  store.clear();
  // Noted before loading, so a folder that fails to load is reported once and not again at every
  // new capture.
  loaded_trust_folder() = folder;
  if (folder.empty()) return;
  const TrustStoreLoad load = store.load_trust_store(folder);
  std::string rejected;
  // Each name brings its own leading line break, which is why the warning's text has nothing
  // between the colon and the list.
  for (const std::string &file : load.rejected) rejected += "\n" + file;
  if (!rejected.empty()) {
    report_warning("Trusted certificates: %zu loaded, these left out:%s", load.loaded, rejected.c_str());
  } else if (load.loaded == 0) {
    report_warning("Trusted certificates: no certificate in %s", folder.c_str());
  }
}

// The host runs this for a new capture and also before dissecting the same one again, for instance
// after a preference change. Dropping the kept results here makes changed preferences take effect.
void init_verification() {
  certificate_store().forget_frames();
  frame_results().clear();
  reload_trust_store_if_changed();
}

// The trust certificates stay loaded, since init_verification reads them again only for another
// path.
void cleanup_verification() {
  certificate_store().forget_frames();
  frame_results().clear();
}

VerificationClock clock_of(const packet_info *pinfo) {
  VerificationClock clock;
  clock.source = static_cast<TimeSource>(validity_time_pref);
  // Filled in whichever source is chosen, because verify_message falls back to it when the message
  // has no generation time. Example: Unix time 1483228800.25 is 410313600.25 s after the start of
  // 2004; five leap seconds make it 410313605.25 s, so the result is 410313605250000.
  clock.capture_time =
      tai_microseconds_since_2004(pinfo->abs_ts.secs, static_cast<std::uint32_t>(pinfo->abs_ts.nsecs));
  return clock;
}

// Holds addresses, since the ids themselves are still -1 when this array is initialised and get
// their values at registration.
constexpr int *kResultFields[] = {&hf_st_verify, &hf_st_verify_signer, &hf_st_verify_chain, &hf_st_verify_cert_in};

// The expert infos of a result are wanted too.
bool result_wanted(proto_tree *tree) {
  // Tested before the null tree, because expert infos and statistics need the result even when no
  // tree is built.
  if (its::experts_wanted(tree) || signature_results_wanted()) return true;
  if (tree == nullptr) return false;
  if (its::shows_text(tree)) return true;
  for (const int *hf : kResultFields) {
    // A filter, column or tap that refers to a field needs its value although the tree's text is
    // not shown.
    if (proto_field_is_referenced(tree, *hf)) return true;
  }
  return false;
}

// The result kept from an earlier visit, or the one verified now (and kept); false when
// verification is left for a visit that asks for it.
bool frame_result(packet_info *pinfo, proto_tree *tree, const MessageView &message, Verification *result) {
  // Comes before result_wanted, so a kept result is used even on a visit that would not have
  // started a verification.
  if (frame_results().find(pinfo->num, certificate_store(), result)) return true;
  // Nothing is kept here, so a later visit to the frame can still verify it.
  if (!result_wanted(tree)) return false;
  *result = verify_message(message, certificate_store(), pinfo->num, clock_of(pinfo));
  frame_results().keep(pinfo->num, *result);
  return true;
}

// The item has offset and length 0 because its value is computed and matches no bytes of the
// packet.
proto_item *add_generated_uint(proto_tree *tree, int hf, tvbuff_t *tvb, std::uint32_t value) {
  proto_item *item = proto_tree_add_uint(tree, hf, tvb, 0, 0, value);
  proto_item_set_generated(item);
  return item;
}

// The switch has no default, so a compiler that checks enumerations can point out a newly added
// result.
void note_signature(packet_info *pinfo, proto_item *item, SignatureResult result) {
  switch (result) {
    case SignatureResult::invalid:
      expert_add_info(pinfo, item, &ei_signature_invalid);
      break;
    case SignatureResult::signer_unknown:
      expert_add_info(pinfo, item, &ei_signer_unknown);
      break;
    case SignatureResult::valid:
    case SignatureResult::not_verifiable:
      break;
  }
}

void note_chain(packet_info *pinfo, proto_item *item, ChainResult result) {
  switch (result) {
    case ChainResult::invalid:
      expert_add_info(pinfo, item, &ei_chain_invalid);
      break;
    case ChainResult::no_trusted_root:
      expert_add_info(pinfo, item, &ei_no_trusted_root);
      break;
    case ChainResult::outside_validity:
      expert_add_info(pinfo, item, &ei_outside_validity);
      break;
    case ChainResult::trusted:
      break;
  }
}

// The signer certificate's subject name and validity, for the statistics.
void record_signer_certificate(const CertificateRecord &certificate, its_packet_record *record) {
  const CertificateView &view = certificate.view;
  record->has_signer_certificate = TRUE;
  // Points into the certificate's own bytes without copying, so the name can be read only as long
  // as the certificate record exists.
  record->signer_name = certificate.bytes.data() + view.subject_name.offset;
  record->signer_name_length = static_cast<guint>(view.subject_name.size);
  record->has_validity_start = view.time.start.has_value();
  // A missing limit is stored as 0; only the flag set above tells it from a real 0.
  record->validity_start = view.time.start.value_or(0);
  record->has_validity_end = view.time.end.has_value();
  record->validity_end = view.time.end.value_or(0);
}

// The frame's result in the GeoNetworking record, when a statistic listens.
void record_verification(packet_info *pinfo, const Verification &result) {
  its_packet_record *record = queued_packet_record(pinfo);
  if (record == nullptr) return;
  record->verified = TRUE;
  record->verification = static_cast<guint>(result.signature);
  record->has_signer = result.has_signer;
  std::memcpy(record->signer, result.signer.data(), kHashedId8Size);
  record->has_chain = result.has_chain;
  record->chain = static_cast<guint>(result.chain);
  // An unknown signer has a digest but no certificate in the store, so there is nothing to look
  // up.
  if (!result.has_signer || result.signature == SignatureResult::signer_unknown) return;
  // The result holds only the digest, so the certificate is looked up again, also for a result
  // kept from an earlier visit.
  const CertificateRecord *certificate = certificate_store().find(result.signer, pinfo->num);
  if (certificate != nullptr) record_signer_certificate(*certificate, record);
}

}  // namespace

// Needs proto_lumo to be registered already. The host keeps the pointers to the tables and
// preference variables, which therefore have static storage.
void register_signature_verification(module_t *module) {
  proto_register_field_array(proto_lumo, verification_fields, array_length(verification_fields));
  expert_register_field_array(expert_register_protocol(proto_lumo), verification_experts,
                              array_length(verification_experts));
  prefs_register_bool_preference(module, "verify_signatures", "Verify signatures",
                                 "Whether the signature of each signed packet and its signer's certificate chain "
                                 "are verified",
                                 &verify_signatures_pref);
  prefs_register_directory_preference(module, "trusted_certificates", "Trusted certificates",
                                      "A folder where every file holds one trusted certificate, as raw bytes or "
                                      "as hexadecimal text",
                                      &trusted_certificates_pref);
  prefs_register_enum_preference(module, "validity_time", "Validity time",
                                 "The time certificates must be valid at: the message's generation time, or the "
                                 "capture time (also for messages without a generation time)",
                                 &validity_time_pref, validity_time_values, FALSE);
  register_init_routine(init_verification);
  register_cleanup_routine(cleanup_verification);
}

// When this is false, the decoder passes on no MessageView, so certificates are neither learnt nor
// verified.
bool verification_enabled() { return verify_signatures_pref; }

ByteSpan captured_span(tvbuff_t *tvb, unsigned offset, unsigned size) {
  // Testing first avoids the exception tvb_get_ptr throws for missing bytes. If 200 bytes are
  // signed but only 150 captured, the span is empty and the caller treats the message as having no
  // signature to check.
  if (size == 0 || !tvb_bytes_exist(tvb, static_cast<int>(offset), static_cast<int>(size))) return {};
  // The span borrows the buffer's memory and must not outlive the dissection of this packet.
  return {tvb_get_ptr(tvb, static_cast<int>(offset), static_cast<int>(size)), size};
}

void learn_message_certificates(packet_info *pinfo, const MessageView &message) {
  // The first pass visits frames in capture order; later visits can come in any order and find the
  // store already filled.
  if (PINFO_FD_VISITED(pinfo)) return;
  for (std::size_t i = 0; i < message.certificate_count; ++i) {
    certificate_store().learn(message.certificates[i], pinfo->num);
  }
}

void show_signature_verification(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, proto_tree *trailer,
                                 const MessageView &message) {
  Verification verification;
  if (!frame_result(pinfo, tree, message, &verification)) return;
  const Verification *result = &verification;
  // Does not depend on the tree, so the statistics get the result even when no items are made.
  record_verification(pinfo, *result);
  proto_item *verify = add_generated_uint(trailer, hf_st_verify, tvb, static_cast<std::uint32_t>(result->signature));
  note_signature(pinfo, verify, result->signature);
  // Also set for an unknown signer: the digest from the message is then shown, without a
  // certificate chain.
  if (result->has_signer) {
    proto_item *signer = proto_tree_add_bytes_with_length(trailer, hf_st_verify_signer, tvb, 0, 0,
                                                          result->signer.data(), kHashedId8Size);
    proto_item_set_generated(signer);
  }
  if (result->has_chain) {
    proto_item *chain = add_generated_uint(trailer, hf_st_verify_chain, tvb, static_cast<std::uint32_t>(result->chain));
    note_chain(pinfo, chain, result->chain);
    // Raised in addition to the chain's own result, so even a trusted chain can carry it.
    if (result->region_not_checked) expert_add_info(pinfo, chain, &ei_region_not_checked);
  }
  // Frame numbers start at 1, so 0 means there is no frame to link to.
  if (result->certificate_in != 0) add_generated_uint(trailer, hf_st_verify_cert_in, tvb, result->certificate_in);
}

}  // namespace lumo::security
