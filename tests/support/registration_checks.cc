#include "registration_checks.h"

#include <map>

namespace its::test::messages {

namespace {

std::vector<std::pair<std::string, std::string>> value_texts(const ExpectedField& f, const ValueTables& tables) {
  std::vector<std::pair<std::string, std::string>> out;
  if (f.values.empty()) return out;
  auto at = tables.find(f.values);
  if (at == tables.end()) {
    ADD_FAILURE() << "no value table " << f.values << " for " << f.name;
    return out;
  }
  for (auto& v : at->second) out.emplace_back(std::to_string(v.value), v.text);
  return out;
}

}  // namespace

void check_registered_fields(const ExpectedFieldSet& expected, const std::vector<std::string>& plugins) {
  const ProbedProtocol probed = probe_fields(expected.prefix, plugins);
  const size_t wanted = expected.fields.size() + 1;
  EXPECT_EQ(probed.count, static_cast<int>(wanted));
  ASSERT_FALSE(probed.fields.empty());
  EXPECT_EQ(describe(probed.fields.front()), describe(expected.pdu, expected.prefix)) << "the PDU field comes first";

  // Both sides as multisets of descriptions (two fields may share a filter name).
  std::multimap<std::string, const ExpectedField*> want;
  for (auto& f : expected.fields) want.emplace(describe(f, expected.prefix), &f);
  for (size_t i = 1; i < probed.fields.size(); ++i) {
    const ProbedField& got = probed.fields[i];
    auto at = want.find(describe(got));
    if (at == want.end()) {
      ADD_FAILURE() << "registered but not expected: " << describe(got);
      continue;
    }
    EXPECT_EQ(got.values, value_texts(*at->second, expected.values)) << "value texts of " << got.abbrev;
    want.erase(at);
  }
  for (auto& [text, _] : want) ADD_FAILURE() << "expected but not registered: " << text;
}

void check_host_field_listing(const ExpectedFieldSet& expected, const std::string& protocol,
                              const std::vector<std::string>& plugins) {
  Run run{plugins, {}, {}};
  run.exact = true;
  std::map<std::string, std::string> want;
  for (auto& f : expected.fields) want.emplace(expected.prefix + "." + f.name, f.label);
  want.emplace(expected.prefix + "." + expected.pdu.name, expected.pdu.label);
  size_t ours = 0;
  for (auto& r : registered_fields(run)) {
    if (r.parent != protocol) continue;
    ++ours;
    auto at = want.find(r.abbrev);
    if (at == want.end()) {
      ADD_FAILURE() << "tshark -G fields lists an unexpected field under " << protocol << ": " << r.abbrev;
    } else {
      EXPECT_EQ(r.label, at->second) << r.abbrev;
    }
  }
  EXPECT_GT(ours, 0u);
}

}  // namespace its::test::messages
