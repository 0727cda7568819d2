// The fields both intersection builds register, as the host holds them: the same set under
// each build's prefix, with the build's own PDU field first.
#include <gtest/gtest.h>

#include "intersection_fields.h"
#include "message_test_support.h"
#include "registration_checks.h"

namespace {

using namespace its::test::messages;

struct Build {
  const char* prefix;
  const char* pdu;
};

class IntersectionRegistration : public ::testing::TestWithParam<Build> {
 protected:
  ExpectedFieldSet fields() const {
    return expected_fields(GetParam().prefix, GetParam().pdu, its::test::intersection::kModuleFields,
                           its::test::intersection::kModuleValues);
  }
};

TEST_P(IntersectionRegistration, FieldsAsTheHostHoldsThem) {
  const ExpectedFieldSet expected = fields();
  ASSERT_EQ(expected.fields.size() + 1, 403u);
  check_registered_fields(expected, {GetParam().prefix});
}

TEST_P(IntersectionRegistration, FieldsBesideTheWholeSuite) {
  check_registered_fields(fields(), {"lumo", "kest", "cam", "sarv", "map", "spat"});
}

TEST_P(IntersectionRegistration, HostFieldListingShowsOnlyOurFields) {
  check_host_field_listing(fields(), GetParam().prefix, {GetParam().prefix});
}

INSTANTIATE_TEST_SUITE_P(Builds, IntersectionRegistration,
                         ::testing::Values(Build{"map", "MAP-PDU"}, Build{"spat", "SPAT-PDU"}),
                         [](const auto& info) { return std::string(info.param.prefix); });

}  // namespace
