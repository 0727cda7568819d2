// The tables generated for one message plug-in: counts, and the order the host numbers them
// in. Built once per plug-in with MESSAGE_PDU_FIELD, FIELD_COUNT, SUBTREE_COUNT and PDU_SUBTREE
// (the position of the entry PDU's subtree: the PDU types' subtrees follow the protocol's own).
#include <gtest/gtest.h>

#include <string_view>

#include "per/message_module.h"

namespace {

const its_message_module& tables = its_generated_message_module;

TEST(GeneratedTables, Counts) {
  EXPECT_EQ(tables.field_count, FIELD_COUNT);
  EXPECT_EQ(tables.subtree_count, SUBTREE_COUNT);
}

TEST(GeneratedTables, ProtocolSubtreeFirstThenThePdu) {
  ASSERT_GT(tables.subtree_count, PDU_SUBTREE);
  EXPECT_EQ(tables.subtrees[0], tables.protocol_subtree);
  EXPECT_EQ(tables.subtrees[PDU_SUBTREE], tables.pdu_subtree);
  for (int i = 1; i < tables.subtree_count; ++i) {
    EXPECT_NE(tables.subtrees[i], tables.protocol_subtree);
    if (i != PDU_SUBTREE) {
      EXPECT_NE(tables.subtrees[i], tables.pdu_subtree);
    }
  }
}

TEST(GeneratedTables, PduFieldFirstAndItsTableStartsWithTheHeader) {
  ASSERT_GE(tables.field_count, 1);
  EXPECT_EQ(tables.fields[0].p_id, tables.pdu_field);
  EXPECT_EQ(std::string_view(tables.fields[0].hfinfo.abbrev), MESSAGE_PDU_FIELD);
  // The message PDU ::= SEQUENCE { header, body }: two components, then the end entry.
  ASSERT_NE(tables.pdu_sequence[0].p_id, nullptr);
  ASSERT_NE(tables.pdu_sequence[1].p_id, nullptr);
  EXPECT_EQ(tables.pdu_sequence[2].p_id, nullptr);
  EXPECT_EQ(tables.pdu_sequence[0].extension, ASN1_NO_EXTENSIONS);
}

}  // namespace
