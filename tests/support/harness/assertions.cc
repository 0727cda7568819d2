/*
 * Checks single properties of a decoded frame and returns the outcome as a GoogleTest result that
 * carries its own explanation. The field checks look the name up first and treat a null result
 * separately, so a missing field reads differently from one with wrong content. Comparisons are on
 * exact text or exact integers, with no parsing of numbers. Failures are built by one local
 * helper, so they share the same layout: reason first, frame contents after it.
 */
#include "assertions.h"

#include <string>

namespace its::test {

namespace {

::testing::AssertionResult failure(const Frame& f, const std::string& what) {
  return ::testing::AssertionFailure() << what << "\n" << f.dump();
}

}  // namespace

::testing::AssertionResult field_shows(const Frame& f, std::string_view name, std::string_view show) {
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing (wanted show \"" + std::string(show) + "\")");
  // Compares text, not numbers: a show of "10" does not match a wanted "0xa". The null test has to
  // come first because x is dereferenced here.
  if (x->show != show) {
    return failure(f, "field " + std::string(name) + " shows \"" + x->show + "\", wanted \"" + std::string(show) + "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_showname(const Frame& f, std::string_view name, std::string_view showname) {
  const Field* x = f.find(name);
  if (!x) {
    return failure(f, "field " + std::string(name) + " missing (wanted showname \"" + std::string(showname) + "\")");
  }
  if (x->showname != showname) {
    return failure(f, "field " + std::string(name) + " has showname \"" + x->showname + "\", wanted \"" +
                          std::string(showname) + "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_value(const Frame& f, std::string_view name, std::string_view value) {
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing (wanted value \"" + std::string(value) + "\")");
  if (x->value != value) {
    return failure(f, "field " + std::string(name) + " has value \"" + x->value + "\", wanted \"" + std::string(value) +
                          "\"");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult field_at(const Frame& f, std::string_view name, int pos, int size) {
  const Field* x = f.find(name);
  if (!x) return failure(f, "field " + std::string(name) + " missing");
  // Offset and length must both agree: a field at 14 of size 2, checked against 14 and 4, fails
  // with "at [14+2], wanted [14+4]".
  if (x->pos != pos || x->size != size) {
    return failure(f, "field " + std::string(name) + " at [" + std::to_string(x->pos) + "+" + std::to_string(x->size) +
                          "], wanted [" + std::to_string(pos) + "+" + std::to_string(size) + "]");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult has_field(const Frame& f, std::string_view name) {
  if (f.has(name)) return ::testing::AssertionSuccess();
  return failure(f, "field " + std::string(name) + " missing");
}

::testing::AssertionResult no_field(const Frame& f, std::string_view name) {
  const Field* x = f.find(name);
  // Here the null result is the success case, the reverse of the checks above.
  if (!x) return ::testing::AssertionSuccess();
  return failure(f, "field " + std::string(name) + " present (show \"" + x->show + "\"), wanted none");
}

::testing::AssertionResult has_expert(const Frame& f, std::string_view message_substring) {
  // One matching item is enough. An empty substring matches any item, yet the check still fails on
  // a frame with no expert items.
  for (auto& e : f.experts()) {
    if (e.message.find(message_substring) != std::string::npos) return ::testing::AssertionSuccess();
  }
  return failure(f, "no expert item whose message contains \"" + std::string(message_substring) + "\"");
}

::testing::AssertionResult columns_are(const Frame& f, std::string_view protocol, std::string_view info) {
  auto same = [&](const std::string& p, const std::string& i) { return p == protocol && i == info; };
  // One differing string among the six fails the check; the reason text gives the wanted pair
  // without saying which run differed.
  if (same(f.protocol, f.info) && same(f.protocol_no_tree, f.info_no_tree) &&
      same(f.protocol_two_pass, f.info_two_pass)) {
    return ::testing::AssertionSuccess();
  }
  return failure(f, "columns differ from [" + std::string(protocol) + "] [" + std::string(info) + "]");
}

}  // namespace its::test
