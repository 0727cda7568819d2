// What the first pass remembers stays bounded: packets and waiting requests are forgotten once
// their lifetime has passed.
#include <gtest/gtest.h>

#include <vector>

#include "lumo/analysis/packet_history.h"

namespace {

using lumo::analysis::FrameAnalysis;
using lumo::analysis::PacketHistory;
using lumo::analysis::Sighting;

constexpr std::int64_t kSecond = 1000000000;

Sighting at(std::uint32_t frame, std::int64_t time, std::int64_t lifetime = kSecond, unsigned hop_limit = 5) {
  return {frame, time, lifetime, hop_limit};
}

// A long capture of one station's packets, ten a second, each living a second: what is kept
// is what the last second brought, however long the capture.
TEST(PacketHistory, KeepsOnlyWhatStillLives) {
  PacketHistory history;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    const std::int64_t now = i * kSecond / 10;
    history.forget_expired(now);
    history.see_sequenced(1, static_cast<std::uint16_t>(i), at(i + 1, now));
  }
  EXPECT_LE(history.size(), 11u);
}

// A request repeated without a reply keeps only the repetitions that still live.
TEST(PacketHistory, RepeatedRequestsWithoutReplyStayBounded) {
  PacketHistory history;
  std::vector<FrameAnalysis> records(1000);
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    history.add_request(1, 2, at(i + 1, i * kSecond), &records[i]);
  }
  EXPECT_LE(history.size(), 2u);
  history.forget_expired(2000 * kSecond);
  EXPECT_EQ(history.size(), 0u);
}

TEST(PacketHistory, AnsweredRequestsAreForgotten) {
  PacketHistory history;
  FrameAnalysis request;
  history.add_request(1, 2, at(1, 0, 60 * kSecond), &request);
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(history.answer(2, 1, at(2, kSecond)).frame, 1u);
  EXPECT_EQ(request.response_in, 2u);
  EXPECT_EQ(history.size(), 0u);
  // A second reply finds nothing left to answer.
  EXPECT_EQ(history.answer(2, 1, at(3, 2 * kSecond)).frame, 0u);
}

}  // namespace
