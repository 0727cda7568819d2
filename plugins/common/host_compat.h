/* What differs between the Wireshark releases the suite builds against, in one place, keyed on
 * the host's own version macros. Checked against 4.0.17 (Debian 12), 4.4.19 (Debian 13) and
 * 4.6.9 (Debian testing); 4.2 compiles from the same checks but was not run.
 *
 * Everything else in the suite uses the host's public API as it is in all of them. Where no
 * public call does the job, what the suite relies on of the host's internals is in
 * host_internals.h alone. Shared by C (the generated decoders) and C++. */
#ifndef ITS_HOST_COMPAT_H
#define ITS_HOST_COMPAT_H

#include <stdbool.h>
#include <ws_version.h>

#define ITS_HOST_AT_LEAST(major, minor)                                                                         \
  (WIRESHARK_VERSION_MAJOR > (major) || (WIRESHARK_VERSION_MAJOR == (major) && WIRESHARK_VERSION_MINOR >= (minor)))

/* What a plug-in tells the host it is, where the host asks (4.2 on): without the answer
 * tshark -G plugins lists it with the type "unknown". Expanded once in a plug-in's exports. */
#if ITS_HOST_AT_LEAST(4, 2)
#include <wsutil/plugins.h>
#include <ws_symbol_export.h>
#define ITS_PLUGIN_DESCRIBED_AS_DISSECTOR                                      \
  WS_DLL_PUBLIC_DEF uint32_t plugin_describe(void);                            \
  uint32_t plugin_describe(void) { return WS_PLUGIN_DESC_DISSECTOR; }
#else
#define ITS_PLUGIN_DESCRIBED_AS_DISSECTOR
#endif

/* 4.6 moved the value-string tables out of epan. */
#if ITS_HOST_AT_LEAST(4, 6)
#include <wsutil/value_string.h>
#else
#include <epan/value_string.h>
#endif

#include <epan/packet.h>

/* The name of the byte reader from 4.2 on, where 4.6 deprecates the old one. */
#if !ITS_HOST_AT_LEAST(4, 2)
static inline guint8 tvb_get_uint8(tvbuff_t *tvb, const gint offset) { return tvb_get_guint8(tvb, offset); }
#endif

/* The booleans of the host's C API (the PER routines' results, boolean preferences): C99 bool
 * since 4.2, gboolean before. */
#if ITS_HOST_AT_LEAST(4, 2)
typedef bool its_host_bool;
#else
typedef gboolean its_host_bool;
#endif

/* The field-type tests were renamed from IS_FT_* to FT_IS_* in 4.2. */
#if ITS_HOST_AT_LEAST(4, 2)
#define ITS_FT_IS_INT32(ft) FT_IS_INT32(ft)
#else
#define ITS_FT_IS_INT32(ft) IS_FT_INT32(ft)
#endif

/* The text of `value` in `vs`, or `format` filled with it, allocated in `scope` (the packet's
 * pool) where the host asks for one (4.6); before, the host's packet scope, which is the same
 * pool during dissection. */
static inline const char *its_value_text(wmem_allocator_t *scope, guint32 value, const value_string *vs,
                                         const char *format) {
#if ITS_HOST_AT_LEAST(4, 6)
  /* That host copies even a text it finds into the pool. */
  const char *known = try_val_to_str(value, vs);
  return known != NULL ? known : val_to_str(scope, value, vs, format);
#else
  (void)scope;
  return val_to_str(value, vs, format);
#endif
}

/* dissect_per_bit_string shows the value it hands on as a data source of the packet ("Bitstring
 * tvb"): up to 4.4 always, from 4.6 on only a copy, not a value on whole bytes of the message. */
#define ITS_HOST_PER_SUBSET_IS_DATA_SOURCE (!ITS_HOST_AT_LEAST(4, 6))

/* dissect_per_IA5String hands the string's own buffer back through a last argument since 4.2:
 * the parameter and argument that our routine of the same form adds there, and whether the
 * caller asked for the buffer. */
#if ITS_HOST_AT_LEAST(4, 2)
#define ITS_PER_IA5STRING_VALUE_PARAMETER , tvbuff_t **value_tvb
#define ITS_PER_IA5STRING_VALUE_ARGUMENT , value_tvb
#define ITS_PER_IA5STRING_VALUE_WANTED (value_tvb != NULL)
#else
#define ITS_PER_IA5STRING_VALUE_PARAMETER
#define ITS_PER_IA5STRING_VALUE_ARGUMENT
#define ITS_PER_IA5STRING_VALUE_WANTED 0
#endif

#ifdef __cplusplus

#include <epan/stat_tap_ui.h>

namespace its::host {

/* A -z argument's set-up routine in the form the host calls: from 4.6 on it says whether the
 * set-up worked. Ours end the program themselves with the host's message when it does not. */
#if ITS_HOST_AT_LEAST(4, 6)
template <void (*init)(const char *, void *)>
bool stat_tap_init(const char *argument, void *userdata) {
  init(argument, userdata);
  return true;
}
#else
template <void (*init)(const char *, void *)>
void stat_tap_init(const char *argument, void *userdata) {
  init(argument, userdata);
}
#endif

}  // namespace its::host

#endif

#endif /* ITS_HOST_COMPAT_H */

/* ---------------------------------------------------------------- a program on the host's library
 *
 * For the suite's own programs that run the host's library themselves (the fuzz driver), not
 * for the plug-ins: define ITS_HOST_APPLICATION before including this header. */
#if defined(__cplusplus) && defined(ITS_HOST_APPLICATION) && !defined(ITS_HOST_COMPAT_APPLICATION_H)
#define ITS_HOST_COMPAT_APPLICATION_H
#include <epan/epan.h>
#include <wiretap/wtap.h>
#include <wsutil/filesystem.h>
#include <wsutil/report_message.h>
#include <wsutil/wslog.h>

namespace its::host {

/* The frame number that report_cfile_write_failure is given: 64 bits from 4.2 on. */
#if ITS_HOST_AT_LEAST(4, 2)
typedef uint64_t reported_frame_number;
#else
typedef guint32 reported_frame_number;
#endif

/* The failure reports, one routine each. */
struct FailureReports {
  void (*vreport)(const char *, va_list);
  void (*open)(const char *, int, its_host_bool);
  void (*read)(const char *, int);
  void (*write)(const char *, int);
  void (*cfile)(const char *, int, char *);
  void (*cfile_dump)(const char *, int, char *, int);
  void (*cfile_write)(const char *, const char *, int, char *, reported_frame_number, int);
};

/* Starts the host's logging, folders and failure reports for the program `name`. Returns NULL,
 * or what went wrong (to be freed). */
inline char *init_application(const char *name, const char *arg0, const FailureReports &r) {
  static report_message_routines routines;
  routines.vreport_failure = r.vreport;
  routines.vreport_warning = r.vreport;
  routines.report_open_failure = r.open;
  routines.report_read_failure = r.read;
  routines.report_write_failure = r.write;
  routines.report_cfile_open_failure = r.cfile;
  routines.report_cfile_dump_open_failure = r.cfile_dump;
  routines.report_cfile_read_failure = r.cfile;
  routines.report_cfile_write_failure = r.cfile_write;
  routines.report_cfile_close_failure = r.cfile;
#if ITS_HOST_AT_LEAST(4, 6)
  /* 4.6 knows the program from its flavour, set before: Wireshark by default. */
  ws_log_init(r.vreport);
  char *error = configuration_init(arg0);
#else
  ws_log_init(name, r.vreport);
  char *error = configuration_init(arg0, nullptr);
#endif
  init_report_message(name, &routines);
  return error;
}

/* An empty packet record for a frame of `length` bytes of link type `encapsulation`; from 4.6
 * on the record also names its kind, which the frame's tree shows. */
inline void init_packet_record(wtap_rec *rec, gsize length, int encapsulation) {
#if ITS_HOST_AT_LEAST(4, 6)
  wtap_rec_init(rec, length);
  wtap_setup_packet_rec(rec, encapsulation);
#else
  (void)length;
  wtap_rec_init(rec);
  rec->rec_type = REC_TYPE_PACKET;
  rec->rec_header.packet_header.pkt_encap = encapsulation;
#endif
}

/* Dissects the record whose bytes are `bytes` (g_malloc'ed, `length` of them; taken over). Up
 * to 4.4 the bytes are handed over in a buffer of exactly their size; from 4.6 on the record
 * holds them, in a buffer made as large as they are. */
inline void dissect_record(epan_dissect_t *edt, wtap_rec *rec, guint8 *bytes, guint length, frame_data *fd) {
#if ITS_HOST_AT_LEAST(4, 6)
  ws_buffer_append(&rec->data, bytes, length);
  g_free(bytes);
  epan_dissect_run(edt, WTAP_FILE_TYPE_SUBTYPE_UNKNOWN, rec, fd, nullptr);
#else
  tvbuff_t *tvb = tvb_new_real_data(bytes, length, static_cast<gint>(length));
  tvb_set_free_cb(tvb, g_free);
  epan_dissect_run(edt, WTAP_FILE_TYPE_SUBTYPE_UNKNOWN, rec, tvb, fd, nullptr);
#endif
}

}  // namespace its::host
#endif
