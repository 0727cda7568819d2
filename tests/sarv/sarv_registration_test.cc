// The fields the SARV plug-in registers, as the host holds them.
#include <gtest/gtest.h>

#include "sarv_fields.h"
#include "message_test_support.h"
#include "registration_checks.h"

namespace {

using namespace its::test::messages;

const ExpectedFieldSet& sarv_fields() {
  static const ExpectedFieldSet set = expected_fields("sarv", "SARV", its::test::sarv::kModuleFields,
                                                      its::test::sarv::kModuleValues);
  return set;
}

TEST(SarvRegistration, FieldsAsTheHostHoldsThem) {
  ASSERT_EQ(sarv_fields().fields.size() + 1, 181u);
  check_registered_fields(sarv_fields(), {"sarv"});
}

// Beside the CAM plug-in, which registers the same dictionary under its own prefix.
TEST(SarvRegistration, FieldsBesideTheWholeSuite) {
  check_registered_fields(sarv_fields(), {"lumo", "kest", "cam", "sarv"});
}

TEST(SarvRegistration, HostFieldListingShowsOnlyOurFieldsUnderSarv) {
  check_host_field_listing(sarv_fields(), "sarv", {"sarv"});
}

}  // namespace
