/* The per-packet tap records of the suite: what the GeoNetworking plug-in queues on its tap
 * for every GeoNetworking packet and what the message plug-ins queue for every message
 * (before decoding it, so that a damaged message is queued too). The statistics read them
 * after the packet is dissected; the dissectors fill them only while a listener is attached
 * to the tap. Shared by C (the generated message decoders write into its_message_values)
 * and C++. */
#pragma once

#include <glib.h>

#include <epan/address.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tap names. The message plug-ins share one tap: the host hands every plug-in that
 * registers the same name the same tap. */
#define ITS_GEONETWORKING_TAP "lumo"
#define ITS_MESSAGE_TAP "its.message"

/* One GeoNetworking packet. A secured packet is described by its inner packet's headers. */
typedef struct its_packet_record {
  guint basic_next_header;
  guint hop_limit;
  gboolean secured;
  gboolean has_common_header;
  guint header_type;
  guint header_subtype;
  gboolean has_source;       /* the packet-type header carries a source position vector */
  guint64 source_address;
  guint station_type;
  gint32 latitude;           /* 1/10 micro-degree */
  gint32 longitude;
  gint speed;                /* 0.01 m/s, signed */
  /* The stations the packet names as its source and its destination, as LUMO addresses
   * (AT_NONE where it names none); their data live as long as the packet. */
  address source_station;
  address destination_station;
  gboolean has_port;         /* the payload is a transport header */
  guint port;                /* its destination port */
  /* The signature of a secured packet, filled once its secure trailer is read. */
  gboolean has_trailer;      /* the secure trailer was read */
  gboolean is_signed;        /* the trailer holds a signature field */
  gboolean verified;         /* the signature was verified ("Verify signatures" is on) */
  guint verification;        /* "Signature Verification": 0 Valid, 1 Invalid, 2 Signer unknown, 3 Not verifiable */
  gboolean has_signer;
  guint8 signer[8];          /* HashedId8 of the signer certificate; the digest itself when unknown */
  gboolean has_chain;
  guint chain;               /* "Certificate Chain": 0 Trusted, 1 No trusted root, 2 Invalid, 3 Outside validity */
  /* The signer certificate, when known: its subject name (bytes kept while the capture is
   * open) and its validity in seconds since 2004-01-01 00:00:00 (Time32). */
  gboolean has_signer_certificate;
  const guint8 *signer_name;
  guint signer_name_length;
  gboolean has_validity_start;
  guint32 validity_start;
  gboolean has_validity_end;
  guint64 validity_end;
} its_packet_record;

/* The values a message's PER decode picks up on its way (see ITS-Container.cnf). */
typedef struct its_message_values {
  gboolean in_header;
  gboolean has_header;
  guint32 protocol_version;
  guint32 message_id;
  guint32 station_id;
  /* The latitude and longitude decoded last. */
  gint32 last_latitude;
  gint32 last_longitude;
  /* The message's reference position, taken from the container that holds it as soon as its
   * position frame is complete, so that a message cut later in that container keeps it. */
  gboolean in_reference_container;
  gboolean has_position;
  gint32 latitude; /* 1/10 micro-degree */
  gint32 longitude;
  /* The value of the Speed and Heading decoded last, and the first whole Speed and Heading
   * the message carries (a CAM's high-frequency container, a SARV's event), as on the wire. */
  guint32 last_speed;
  guint32 last_heading;
  gboolean has_speed;
  guint32 speed;   /* 0.01 m/s */
  gboolean has_heading;
  guint32 heading; /* 0.1 degree */
  /* A MAP's name of the intersection whose reference point is the message's position (IA5,
   * NUL-terminated). The name of the intersection being decoded waits in pending_name until
   * its reference point is taken. */
  gboolean awaiting_name;
  gboolean has_pending_name;
  gchar pending_name[64];
  gboolean has_intersection_name;
  gchar intersection_name[64];
} its_message_values;

/* One message. */
typedef struct its_message_record {
  const char *kind; /* the message plug-in's short name: "CAM", "SARV", "MAP", "SPAT" */
  gboolean complete; /* the whole PDU decoded; else the values hold what was read before the damage */
  its_message_values values;
} its_message_record;

#ifdef __cplusplus
}
#endif
