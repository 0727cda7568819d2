// The signatures tree ("-z lumo.security,tree"): every GeoNetworking packet by the result of
// its signature's verification, the signer certificates with the frames they signed, and the
// signers whose certificate was not known.
#include <epan/stats_tree.h>
#include <epan/tap.h>

#include <cinttypes>
#include <unordered_set>

#include "common/its_taps.h"
#include "exports/exports.h"

namespace its::exports {
namespace {

constexpr const char *kResultsRoot = "Signature Verification";
constexpr const char *kSignersRoot = "Signer Certificates";
constexpr const char *kUnknownRoot = "Unknown Signers";
// Min Val and Max Val of this average node are the first and the last frame.
constexpr const char *kFrames = "Frames";

// "Signature Verification" and "Certificate Chain" by value, as the detail view shows them.
constexpr const char *kResultTexts[] = {"Valid", "Invalid", "Signer unknown", "Not verifiable"};
constexpr const char *kSignerResultTexts[] = {"Signature Verification: Valid", "Signature Verification: Invalid",
                                              "Signature Verification: Signer unknown",
                                              "Signature Verification: Not verifiable"};
constexpr const char *kChainTexts[] = {"Certificate Chain: Trusted", "Certificate Chain: No trusted root",
                                       "Certificate Chain: Invalid", "Certificate Chain: Outside validity"};
// Packets without a result: no signature, a signature not verified ("Verify signatures" is
// off), and a secured packet whose trailer was not reached.
constexpr const char *kUnsigned = "Unsigned";
constexpr const char *kNotVerified = "Not verified";
constexpr const char *kTrailerNotRead = "Secure Trailer not read";

// Unix time of 2004-01-01 00:00:00, the start of Time32.
constexpr gint64 kTime32Epoch = 1072915200;

std::unordered_set<stats_tree *> security_trees;

const char *result_node(const its_packet_record &record) {
  if (!record.secured) return kUnsigned;
  if (!record.has_trailer) return kTrailerNotRead;
  if (!record.is_signed) return kUnsigned;
  if (!record.verified) return kNotVerified;
  return record.verification < G_N_ELEMENTS(kResultTexts) ? kResultTexts[record.verification] : kNotVerified;
}

void append_date(GString *text, guint64 time32) {
  GDateTime *date = g_date_time_new_from_unix_utc(kTime32Epoch + static_cast<gint64>(time32));
  if (date == nullptr) {
    g_string_append_printf(text, "%" G_GUINT64_FORMAT, time32);
    return;
  }
  gchar *formatted = g_date_time_format(date, "%Y-%m-%d %H:%M:%S");
  g_string_append(text, formatted);
  g_free(formatted);
  g_date_time_unref(date);
}

// Printable ASCII as it is, a quote and a backslash after a backslash, any other byte in
// octal, as g_strescape() writes them.
void append_escaped(GString *text, const guint8 *bytes, guint length) {
  for (guint i = 0; i < length; ++i) {
    const guint8 c = bytes[i];
    if (c == '"' || c == '\\') {
      g_string_append_c(text, '\\');
      g_string_append_c(text, static_cast<gchar>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      g_string_append_c(text, static_cast<gchar>(c));
    } else {
      g_string_append_printf(text, "\\%03o", c);
    }
  }
}

void append_hashed_id8(GString *text, const its_packet_record &record) {
  for (const guint8 byte : record.signer) g_string_append_printf(text, "%02x", byte);
}

// `0123456789abcdef "name", 2026-01-01 00:00:00 to 2026-01-08 00:00:00`: the HashedId8, the
// subject name (escaped, "(no name)" when empty) and the validity.
GString *signer_name(const its_packet_record &record) {
  GString *text = g_string_new(nullptr);
  append_hashed_id8(text, record);
  if (record.signer_name_length == 0) {
    g_string_append(text, " (no name)");
  } else {
    g_string_append(text, " \"");
    append_escaped(text, record.signer_name, record.signer_name_length);
    g_string_append_c(text, '"');
  }
  if (record.has_validity_start) {
    g_string_append(text, ", ");
    append_date(text, record.validity_start);
    g_string_append(text, " to ");
  } else {
    g_string_append(text, ", until ");
  }
  if (record.has_validity_end) {
    append_date(text, record.validity_end);
  } else {
    g_string_append(text, "(no end)");
  }
  return text;
}

void count_signer(stats_tree *st, packet_info *pinfo, const its_packet_record &record) {
  GString *name = signer_name(record);
  const int root = tick_stat_node(st, kSignersRoot, 0, TRUE);
  const int signer = tick_stat_node(st, name->str, root, TRUE);
  g_string_free(name, TRUE);
  avg_stat_node_add_value_int(st, kFrames, signer, FALSE, static_cast<gint>(pinfo->num));
  if (record.verification < G_N_ELEMENTS(kSignerResultTexts)) {
    tick_stat_node(st, kSignerResultTexts[record.verification], signer, FALSE);
  }
  if (record.has_chain && record.chain < G_N_ELEMENTS(kChainTexts)) {
    tick_stat_node(st, kChainTexts[record.chain], signer, FALSE);
  }
}

void count_unknown_signer(stats_tree *st, packet_info *pinfo, const its_packet_record &record) {
  GString *digest = g_string_new(nullptr);
  append_hashed_id8(digest, record);
  const int root = tick_stat_node(st, kUnknownRoot, 0, TRUE);
  const int signer = tick_stat_node(st, digest->str, root, TRUE);
  g_string_free(digest, TRUE);
  avg_stat_node_add_value_int(st, kFrames, signer, FALSE, static_cast<gint>(pinfo->num));
}

void init_security(stats_tree *st) {
  const int results = stats_tree_create_node(st, kResultsRoot, 0, STAT_DT_INT, TRUE);
  for (const char *result : kResultTexts) stats_tree_create_node(st, result, results, STAT_DT_INT, FALSE);
  stats_tree_create_node(st, kUnsigned, results, STAT_DT_INT, FALSE);
  stats_tree_create_node(st, kSignersRoot, 0, STAT_DT_INT, TRUE);
  stats_tree_create_node(st, kUnknownRoot, 0, STAT_DT_INT, TRUE);
  if (security_trees.insert(st).second) listen_to_signature_results();
}

void cleanup_security(stats_tree *st) {
  if (security_trees.erase(st) != 0) stop_listening_to_signature_results();
}

tap_packet_status count_security(stats_tree *st, packet_info *pinfo, epan_dissect_t * /*edt*/, const void *data,
                                 tap_flags_t /*flags*/) {
  const auto &record = *static_cast<const its_packet_record *>(data);
  const int results = tick_stat_node(st, kResultsRoot, 0, TRUE);
  tick_stat_node(st, result_node(record), results, FALSE);
  if (!record.verified || !record.has_signer) return TAP_PACKET_REDRAW;
  if (record.has_signer_certificate) {
    count_signer(st, pinfo, record);
  } else if (record.verification == 2) {  // Signer unknown
    count_unknown_signer(st, pinfo, record);
  }
  return TAP_PACKET_REDRAW;
}

}  // namespace

void register_security_tree() {
  stats_tree_register_plugin(ITS_GEONETWORKING_TAP, "lumo.security", "GeoNetworking/Signatures", 0, count_security,
                             init_security, cleanup_security);
}

}  // namespace its::exports
