// What a message plug-in is expected to register: one row per field, with the value texts
// looked up by the name of the type (or CHOICE) that gives them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace its::test::messages {

struct ExpectedField {
  std::string label;
  std::string name;  // filter name after "<prefix>."
  std::string type, display, blurb;
  std::string values;  // key into the value tables; "" = none
  std::string mask;
};

struct ValueText {
  int64_t value;
  std::string text;
};

using ValueTables = std::map<std::string, std::vector<ValueText>>;

}  // namespace its::test::messages

namespace its::test::cam {
using its::test::messages::ExpectedField;
using its::test::messages::ValueText;
}  // namespace its::test::cam

namespace its::test::sarv {
using its::test::messages::ExpectedField;
using its::test::messages::ValueText;
}  // namespace its::test::sarv
