/*
 * Remembers packets and waiting requests in two hash maps and ages them through a heap that yields
 * the earliest expiry first. Adding to either map also pushes a heap element; forget_expired pops
 * those that are due and checks the map again, because the entry may have been renewed or answered
 * since. waiting_ has to follow every change to a waiting list, as size() relies on it.
 */
#include "lumo/analysis/packet_history.h"

#include <algorithm>

namespace lumo::analysis {

FirstCopy PacketHistory::see_sequenced(std::uint64_t source, std::uint16_t sequence, const Sighting &packet) {
  const Pair key{source, sequence};
  auto found = copies_.find(key);
  if (found != copies_.end() && packet.time <= found->second.expiry) {
    // With a first copy at hop limit 10, a copy at 9 is forwarded and one at 10 a duplicate.
    // Neither extends the first copy's expiry.
    return {found->second.frame, packet.hop_limit < found->second.hop_limit};
  }
  const Copy first{packet.frame, packet.hop_limit, packet.time + packet.lifetime};
  if (found != copies_.end()) {
    found->second = first;
  } else {
    copies_.emplace(key, first);
  }
  expiries_.push({first.expiry, key, false});
  return {};
}

void PacketHistory::add_request(std::uint64_t requester, std::uint64_t requested, const Sighting &packet,
                                FrameAnalysis *record) {
  const Pair key{requester, requested};
  const std::int64_t expiry = packet.time + packet.lifetime;
  auto [entry, added] = requests_.try_emplace(key, Requests{{}, expiry});
  Requests &requests = entry->second;
  // The list lives as long as its longest-lived request, so a later, shorter one must not lower
  // this.
  if (!added && expiry > requests.expiry) requests.expiry = expiry;
  // Requests repeated without a reply drop those before them that no longer live.
  std::vector<Waiting> &waiting = requests.waiting;
  const std::size_t before = waiting.size();
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [&packet](const Waiting &request) { return request.expiry < packet.time; }),
                waiting.end());
  waiting_ -= before - waiting.size();
  requests.waiting.push_back({record, packet.frame, packet.time, expiry});
  ++waiting_;
  expiries_.push({expiry, key, true});
}

AnsweredRequest PacketHistory::answer(std::uint64_t replier, std::uint64_t destination, const Sighting &packet) {
  auto found = requests_.find(Pair{destination, replier});
  if (found == requests_.end()) return {};
  AnsweredRequest first;
  for (const Waiting &request : found->second.waiting) {
    // Expired requests get no reply, but are removed with the others below.
    if (packet.time > request.expiry) continue;
    if (first.frame == 0) first = {request.frame, request.time};
    if (request.record->response_in == 0) request.record->response_in = packet.frame;
  }
  waiting_ -= found->second.waiting.size();
  requests_.erase(found);
  return first;
}

void PacketHistory::forget_expired(std::int64_t now) {
  while (!expiries_.empty() && expiries_.top().time < now) {
    const Expiry expired = expiries_.top();
    expiries_.pop();
    if (!expired.request) {
      auto found = copies_.find(expired.key);
      if (found != copies_.end() && found->second.expiry < now) copies_.erase(found);
      continue;
    }
    auto found = requests_.find(expired.key);
    // A repeated request may have moved the expiry on; its own heap element then removes the list
    // later.
    if (found == requests_.end() || found->second.expiry >= now) continue;
    waiting_ -= found->second.waiting.size();
    requests_.erase(found);
  }
}

void PacketHistory::clear() {
  copies_ = {};
  requests_ = {};
  waiting_ = 0;
  expiries_ = {};
}

std::size_t PacketHistory::size() const { return copies_.size() + waiting_; }

}  // namespace lumo::analysis
