// The fields the CAM plug-in registers, as the host holds them.
#include <gtest/gtest.h>

#include "cam_fields.h"
#include "message_test_support.h"
#include "registration_checks.h"

namespace {

using namespace its::test::messages;

const ExpectedFieldSet& cam_fields() {
  static const ExpectedFieldSet set = expected_fields("cam", "CAM", its::test::cam::kModuleFields,
                                                      its::test::cam::kModuleValues);
  return set;
}

TEST(CamRegistration, FieldsAsTheHostHoldsThem) {
  ASSERT_EQ(cam_fields().fields.size() + 1, 175u);
  check_registered_fields(cam_fields(), {"cam"});
}

// The host's own ITS dissector registers many cam.* names too; ours must register all the same,
// alone and beside the other plug-ins.
TEST(CamRegistration, FieldsBesideTheWholeSuite) {
  check_registered_fields(cam_fields(), {"lumo", "kest", "cam", "sarv"});
}

TEST(CamRegistration, HostFieldListingShowsOnlyOurFieldsUnderCam) {
  check_host_field_listing(cam_fields(), "cam", {"cam"});
}

}  // namespace
