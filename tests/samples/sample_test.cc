// The bundled sample capture is what the generator writes, and every frame of it decodes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sample_frames.h"

namespace {

using namespace its::test;

std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Sample, BundledCaptureIsUpToDate) {
  const std::string fresh = std::string(SAMPLE_BUILD_DIR) + "/its-sample.pcap";
  std::vector<Bytes> bytes;
  for (const auto& f : sample::frames()) bytes.push_back(f.bytes);
  write_pcap(fresh, bytes);
  EXPECT_EQ(file_bytes(fresh), file_bytes(SAMPLE_CAPTURE))
      << "regenerate with: make_sample samples/its-sample.pcap";
}

TEST(Sample, EveryFrameDecodesCleanly) {
  const auto expected = sample::frames();
  std::vector<Bytes> bytes;
  for (const auto& f : expected) bytes.push_back(f.bytes);
  // The Upper Tester frames are decoded by the current build, whichever build is installed.
  const Decoded d = decode(bytes, {{}, {}, {UPPER_TESTER_PLUGIN}});
  ASSERT_EQ(d.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Frame& f = d.frames[i];
    SCOPED_TRACE(expected[i].what);
    ITS_TRACE_FRAME(f);
    EXPECT_HAS_FIELD(f, expected[i].layer);
    EXPECT_FALSE(f.malformed());
    EXPECT_EQ(f.info, expected[i].info);
    // The packet list reads as the detail view, signed messages included.
    EXPECT_COLUMNS(f, f.protocol, expected[i].info);
  }
}

}  // namespace

namespace {

// Cut by the capture at any length, every frame of the sample reads in the packet list as in
// the details: the read past the captured data marks every pass alike, secured packets keep
// their mark, and a message decoded only for the details leaves no pass behind.
TEST(Sample, FramesCutByTheCaptureReadAlikeInEveryPass) {
  std::vector<Bytes> bytes;
  for (const auto& f : sample::frames()) bytes.push_back(f.bytes);
  for (size_t snaplen : {24, 40, 60, 90, 120, 160, 200, 300}) {
    SCOPED_TRACE("snapshot length " + std::to_string(snaplen));
    its::test::Run run{{}, {}, {UPPER_TESTER_PLUGIN}};
    run.snaplen = snaplen;
    const Decoded d = decode(bytes, run);
    ASSERT_EQ(d.size(), bytes.size());
    for (const Frame& f : d.frames) {
      ITS_TRACE_FRAME(f);
      EXPECT_COLUMNS(f, f.protocol, f.info) << "frame " << f.number;
    }
  }
}

}  // namespace
