// The PER routines' reader of the message's bytes against the host's reader: every bit offset
// and width, on the message (through the pointer, up to the ninth byte a read spans) and on
// bytes the reader must leave to the host (another buffer, bits past the captured ones).
#include <gtest/gtest.h>

#include <epan/tvbuff.h>

#include <cstdint>

#include "per/per_internals.h"

namespace {

const std::uint8_t kBytes[] = {0xa5, 0x3c, 0xff, 0x00, 0x81, 0x7e, 0x12, 0xed, 0xc3, 0x5a, 0x96};
constexpr guint32 kBits = sizeof kBytes * 8;

struct Reader {
  const char *name;
  // How many of the buffer's bytes the reader takes as the message's captured ones.
  guint32 message_length;
  bool message_is_the_buffer;
};

const Reader kReaders[] = {
    {"the message's bytes", sizeof kBytes, true},
    {"bits past the message's captured bytes", 5, true},
    {"another buffer", sizeof kBytes, false},
};

TEST(PerBitReader, ReadsAsTheHostAtEveryOffsetAndWidth) {
  tvbuff_t *tvb = tvb_new_real_data(kBytes, sizeof kBytes, sizeof kBytes);
  tvbuff_t *other = tvb_new_real_data(kBytes, sizeof kBytes, sizeof kBytes);
  for (const Reader &reader : kReaders) {
    its::per::message_bytes.tvb = reader.message_is_the_buffer ? tvb : other;
    its::per::message_bytes.data = kBytes;
    its::per::message_bytes.length = reader.message_length;
    for (guint32 count = 1; count <= 64; ++count) {
      for (guint32 offset = 0; offset + count <= kBits; ++offset) {
        ASSERT_EQ(its::per::read_bits(tvb, offset, count),
                  tvb_get_bits64(tvb, offset, static_cast<gint>(count), ENC_BIG_ENDIAN))
            << reader.name << ", " << count << " bits at " << offset;
      }
    }
  }
  its::per::message_bytes = its::per::MessageBytes();
  tvb_free(other);
  tvb_free(tvb);
}

}  // namespace
