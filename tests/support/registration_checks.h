// Checks shared by the CAM and SARV registration tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"

namespace its::test::messages {

// The protocol's registered fields, read from the host, against the expected set: the PDU field
// first, the others in any order, with labels, types, displays, masks, descriptions, value
// texts and the exact count.
void check_registered_fields(const ExpectedFieldSet& expected, const std::vector<std::string>& plugins);

// Whatever `tshark -G fields` lists under the protocol (it shows a filter name only under the
// first protocol that registered it) must be among the expected fields.
void check_host_field_listing(const ExpectedFieldSet& expected, const std::string& protocol,
                              const std::vector<std::string>& plugins);

}  // namespace its::test::messages
