// The tables generated for the CAM plug-in: counts, and the order the host numbers them in.
#include <gtest/gtest.h>

#include <string_view>

#include "asn1/message_module.h"

namespace {

const its_message_module& tables = its_generated_message_module;

TEST(CamTables, Counts) {
  EXPECT_EQ(tables.field_count, 174);
  EXPECT_EQ(tables.subtree_count, 57);
}

TEST(CamTables, ProtocolSubtreeFirstThenThePdu) {
  ASSERT_GE(tables.subtree_count, 2);
  EXPECT_EQ(tables.subtrees[0], tables.protocol_subtree);
  EXPECT_EQ(tables.subtrees[1], tables.pdu_subtree);
  for (int i = 2; i < tables.subtree_count; ++i) {
    EXPECT_NE(tables.subtrees[i], tables.protocol_subtree);
    EXPECT_NE(tables.subtrees[i], tables.pdu_subtree);
  }
}

TEST(CamTables, PduFieldFirstAndItsTableStartsWithTheHeader) {
  ASSERT_GE(tables.field_count, 1);
  EXPECT_EQ(tables.fields[0].p_id, tables.pdu_field);
  EXPECT_EQ(std::string_view(tables.fields[0].hfinfo.abbrev), "cam.CAM_element");
  // CAM ::= SEQUENCE { header, cam }: two components, then the end entry.
  ASSERT_NE(tables.pdu_sequence[0].p_id, nullptr);
  ASSERT_NE(tables.pdu_sequence[1].p_id, nullptr);
  EXPECT_EQ(tables.pdu_sequence[2].p_id, nullptr);
  EXPECT_EQ(tables.pdu_sequence[0].extension, ASN1_NO_EXTENSIONS);
}

}  // namespace
