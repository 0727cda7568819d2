// What the first pass over a capture remembers of its GeoNetworking packets: the copies of a
// packet (source and sequence number seen again while the first copy lives) and the location
// service requests that wait for their reply. Plain C++ without the host: the decoder keeps one
// per capture and stores what it finds in each frame's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumo::analysis {

// What the analysis found for one frame; kept with the frame for every later visit.
struct FrameAnalysis {
  std::uint32_t copy_of = 0;    // the frame of the packet's first copy, 0 when it is the first
  bool forwarded = false;       // a copy passed on after a hop rather than a duplicate
  bool is_request = false;      // a location service request
  std::uint32_t response_in = 0;  // of a request: the frame of its reply, 0 while none is seen
  std::uint32_t request_in = 0;   // of a reply: the frame of the request it answers
  std::int64_t response_time = 0;  // of a reply: nanoseconds since that request
};

// A packet as the history sees it; times in nanoseconds.
struct Sighting {
  std::uint32_t frame;
  std::int64_t time;
  std::int64_t lifetime;
  unsigned hop_limit;  // the remaining hop limit of the basic header
};

// The first copy of a packet, when an earlier frame had its source and sequence number.
struct FirstCopy {
  std::uint32_t frame = 0;
  bool forwarded = false;
};

struct AnsweredRequest {
  std::uint32_t frame = 0;  // 0: the reply answers no request of the history
  std::int64_t time = 0;
};

class PacketHistory {
 public:
  // A packet with a sequence number: its first copy when one lives, else it is remembered as
  // the first copy for its lifetime. A later copy with a lower remaining hop limit than the
  // first was passed on by a router; one with the same or a higher limit is a duplicate.
  FirstCopy see_sequenced(std::uint64_t source, std::uint16_t sequence, const Sighting &packet);

  // A location service request of `requester` for `requested`, waiting for its reply during its
  // lifetime; `record` is the request's frame data, which gets the reply's frame.
  void add_request(std::uint64_t requester, std::uint64_t requested, const Sighting &packet, FrameAnalysis *record);

  // A reply of `replier` to `destination`: it answers every request of `destination` for
  // `replier` that waits, each of which gets the reply's frame; returns the first of them.
  AnsweredRequest answer(std::uint64_t replier, std::uint64_t destination, const Sighting &packet);

  // Forgets what lived no longer than `now`.
  void forget_expired(std::int64_t now);
  void clear();
  // Packets and waiting requests remembered.
  std::size_t size() const;

 private:
  struct Pair {
    std::uint64_t first;
    std::uint64_t second;
    bool operator==(const Pair &o) const { return first == o.first && second == o.second; }
  };
  struct PairHash {
    std::size_t operator()(const Pair &p) const {
      return std::hash<std::uint64_t>()(p.first * 0x9e3779b97f4a7c15ULL ^ p.second);
    }
  };
  struct Copy {
    std::uint32_t frame;
    unsigned hop_limit;
    std::int64_t expiry;
  };
  struct Waiting {
    FrameAnalysis *record;
    std::uint32_t frame;
    std::int64_t time;
    std::int64_t expiry;
  };
  struct Requests {
    std::vector<Waiting> waiting;
    std::int64_t expiry;  // the latest expiry among them
  };
  struct Expiry {
    std::int64_t time;
    Pair key;
    bool request;
    bool operator>(const Expiry &o) const { return time > o.time; }
  };

  std::unordered_map<Pair, Copy, PairHash> copies_;
  std::unordered_map<Pair, Requests, PairHash> requests_;
  std::size_t waiting_ = 0;
  std::priority_queue<Expiry, std::vector<Expiry>, std::greater<Expiry>> expiries_;
};

}  // namespace lumo::analysis
