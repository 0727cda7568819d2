// GoogleTest assertions on a decoded frame; each prints frame.dump() on failure.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "decoded.h"

namespace its::test {

::testing::AssertionResult field_shows(const Frame& f, std::string_view name, std::string_view show);
::testing::AssertionResult field_showname(const Frame& f, std::string_view name, std::string_view showname);
::testing::AssertionResult field_value(const Frame& f, std::string_view name, std::string_view value);
::testing::AssertionResult field_at(const Frame& f, std::string_view name, int pos, int size);
::testing::AssertionResult has_field(const Frame& f, std::string_view name);
::testing::AssertionResult no_field(const Frame& f, std::string_view name);
::testing::AssertionResult has_expert(const Frame& f, std::string_view message_substring);
// protocol/info identical in all three column runs (tree, no tree, two passes) and equal to expected.
::testing::AssertionResult columns_are(const Frame& f, std::string_view protocol, std::string_view info);

}  // namespace its::test

#define EXPECT_FIELD(frame, name, show) EXPECT_TRUE(::its::test::field_shows((frame), (name), (show)))
#define ASSERT_FIELD(frame, name, show) ASSERT_TRUE(::its::test::field_shows((frame), (name), (show)))
#define EXPECT_SHOWNAME(frame, name, sn) EXPECT_TRUE(::its::test::field_showname((frame), (name), (sn)))
#define EXPECT_FIELD_AT(frame, name, pos, size) EXPECT_TRUE(::its::test::field_at((frame), (name), (pos), (size)))
#define EXPECT_HAS_FIELD(frame, name) EXPECT_TRUE(::its::test::has_field((frame), (name)))
#define EXPECT_NO_FIELD(frame, name) EXPECT_TRUE(::its::test::no_field((frame), (name)))
#define EXPECT_COLUMNS(frame, proto, info) EXPECT_TRUE(::its::test::columns_are((frame), (proto), (info)))
// Prints the frame's dump with every failure in the enclosing scope.
#define ITS_TRACE_FRAME(frame) SCOPED_TRACE(::testing::Message() << "\n" << (frame).dump())
