/* What the generated decoders note into the message's its_message_values on their way through
 * the PDU: the hooks that ITS-Container.cnf and the message modules' .cnf files put into the
 * decoders. The message frame hands the values in as the ASN.1 context's private data, and
 * only while a statistic listens; without it every hook does nothing. */
#pragma once

#include <epan/asn1.h>
#include <epan/tvbuff.h>
#include <string.h>

#include "common/its_taps.h"

/* The "unavailable" values of Latitude and Longitude. */
#define ITS_LATITUDE_UNAVAILABLE 900000001
#define ITS_LONGITUDE_UNAVAILABLE 1800000001

static inline its_message_values *its_values(asn1_ctx_t *actx) {
  return (its_message_values *)actx->private_data;
}

static inline void its_note_header_start(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v != NULL && !v->has_header) v->in_header = TRUE;
}

static inline void its_note_header_end(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v != NULL && v->in_header) {
    v->in_header = FALSE;
    v->has_header = TRUE;
  }
}

/* Protocol version, message ID and station ID count only inside the PDU's header: a station
 * ID elsewhere (an action ID's originator) is another station's. */
static inline void its_note_protocol_version(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL && v->in_header) v->protocol_version = value;
}

static inline void its_note_message_id(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL && v->in_header) v->message_id = value;
}

static inline void its_note_station_id(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL && v->in_header) v->station_id = value;
}

static inline void its_note_latitude(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->last_latitude = (gint32)value;
}

static inline void its_note_longitude(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->last_longitude = (gint32)value;
}

/* The container that holds the message's reference position (a CAM's basic container, a
 * SARV's management container, a MAP's intersection) begins and ends. */
static inline void its_open_reference_container(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->in_reference_container = TRUE;
}

static inline void its_close_reference_container(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->in_reference_container = FALSE;
}

/* A position frame (ReferencePosition, Position3D-2) has decoded completely: inside the
 * reference container it is the message's reference position, whatever damage comes after
 * it. The first one a message carries counts; an unavailable coordinate gives none. */
static inline void its_note_position_end(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v == NULL || v->has_position || !v->in_reference_container) return;
  if (v->last_latitude == ITS_LATITUDE_UNAVAILABLE || v->last_longitude == ITS_LONGITUDE_UNAVAILABLE) {
    return;
  }
  v->has_position = TRUE;
  v->latitude = v->last_latitude;
  v->longitude = v->last_longitude;
  if (v->has_pending_name) {
    v->has_intersection_name = TRUE;
    memcpy(v->intersection_name, v->pending_name, sizeof v->intersection_name);
  }
}

/* An intersection begins: a name decoded before its identifier is the intersection's own (a
 * lane's or a connection's name comes later). */
static inline void its_note_intersection_start(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v == NULL) return;
  v->awaiting_name = TRUE;
  v->has_pending_name = FALSE;
}

static inline void its_note_intersection_id(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->awaiting_name = FALSE;
}

/* A DescriptiveName (IA5String (SIZE(1..63)), unaligned) that the decoder has just read from
 * bit `start`: a 6-bit length less one, then 7 bits a character. The length field can say 64,
 * one more than the type allows and than the record holds: the record keeps the first 63. */
static inline void its_note_descriptive_name(tvbuff_t *tvb, guint32 start, asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v == NULL || !v->awaiting_name || actx->aligned) return;
  v->awaiting_name = FALSE;
  guint length = tvb_get_bits8(tvb, start, 6) + 1;
  if (length > sizeof v->pending_name - 1) length = sizeof v->pending_name - 1;
  for (guint i = 0; i < length; ++i) {
    v->pending_name[i] = (gchar)tvb_get_bits8(tvb, start + 6 + 7 * i, 7);
  }
  v->pending_name[length] = '\0';
  v->has_pending_name = TRUE;
}

static inline void its_note_speed_value(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->last_speed = value;
}

static inline void its_note_heading_value(asn1_ctx_t *actx, guint32 value) {
  its_message_values *v = its_values(actx);
  if (v != NULL) v->last_heading = value;
}

/* A Speed or Heading frame ends: its value is the one decoded last (a position's confidence
 * ellipse also holds a heading value, but never inside a Heading). The first one counts. */
static inline void its_take_speed(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v == NULL || v->has_speed) return;
  v->has_speed = TRUE;
  v->speed = v->last_speed;
}

static inline void its_take_heading(asn1_ctx_t *actx) {
  its_message_values *v = its_values(actx);
  if (v == NULL || v->has_heading) return;
  v->has_heading = TRUE;
  v->heading = v->last_heading;
}
