// Signed messages and a small PKI for the verification tests.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "lumo/security/message_view.h"
#include "signing_keys.h"

namespace verify_test {

using lumo::security::add_message_certificate;
using lumo::security::MessageView;

// The verification key's point type in a self-signed certificate of the default recipe:
// version, signer kind, subject type, name length, 4 name bytes, attributes length,
// attribute type, key algorithm.
constexpr std::size_t kSelfSignedKeyType = 11;
constexpr std::uint64_t kGenerationTime = 5000ull * 1000000;  // within every default validity

// A signed message as the envelope lays it out, its signed bytes ending with the signature
// trailer field's type, and the view the secured-packet decoder would fill from it.
struct SignedMessage {
  Bytes bytes;
  std::size_t signed_size = 0;
  std::size_t payload_offset = 0;
  std::size_t signature_offset = 0;  // the algorithm byte
  std::vector<lumo::security::Extent> certificates;
  MessageView view;

  // Points the view at the bytes; call again after changing or copying them.
  MessageView &refresh() {
    view.signed_bytes = {bytes.data(), signed_size};
    view.certificate_count = 0;
    for (const auto &c : certificates) add_message_certificate(view, {bytes.data() + c.offset, c.size});
    const std::size_t r = signature_offset + 1;
    view.signature_algorithm = bytes[signature_offset];
    view.r_type = bytes[r];
    std::copy(bytes.begin() + r + 1, bytes.begin() + r + 33, view.r_x.begin());
    const std::size_t s = r + (view.r_type == 4 ? 65 : 33);
    std::copy(bytes.begin() + s, bytes.begin() + s + 32, view.s.begin());
    return view;
  }
};

struct MessageRecipe {
  std::uint8_t signer_kind = 2;
  HashedId8 digest{};
  std::vector<Bytes> certificates;
  std::uint8_t r_form = 0;
  std::uint8_t algorithm = 0;
  std::uint64_t generation_time = kGenerationTime;
};

inline SignedMessage sign_message(const MessageRecipe &recipe, const SigningKey &key) {
  SignedMessage m;
  Bytes fields{128, recipe.signer_kind};
  const auto add_certificate = [&](const Bytes &c) {
    m.certificates.push_back({fields.size(), c.size()});
    append(fields, c);
  };
  if (recipe.signer_kind == 1) append(fields, Bytes(recipe.digest.begin(), recipe.digest.end()));
  if (recipe.signer_kind == 2) add_certificate(recipe.certificates.at(0));
  if (recipe.signer_kind == 3) {
    std::size_t chain_size = 0;
    for (const Bytes &c : recipe.certificates) chain_size += c.size();
    append(fields, var_length(static_cast<std::uint32_t>(chain_size)));
    for (const Bytes &c : recipe.certificates) add_certificate(c);
  }
  append(fields, {0});
  append(fields, be(recipe.generation_time, 8));
  append(fields, {5, 0x24});  // Its AID
  m.bytes = {2};
  append(m.bytes, var_length(static_cast<std::uint32_t>(fields.size())));
  for (auto &c : m.certificates) c.offset += m.bytes.size();
  append(m.bytes, fields);
  const Bytes payload{0x01, 0x00, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00, 0xAA, 0xBB};
  append(m.bytes, {1});
  append(m.bytes, var_length(static_cast<std::uint32_t>(payload.size())));
  m.payload_offset = m.bytes.size();
  append(m.bytes, payload);
  append(m.bytes, {67, 1});  // trailer length, trailer type "signature"
  m.signed_size = m.bytes.size();
  m.signature_offset = m.bytes.size();
  Bytes signature = encode_signature(key.sign(m.bytes), recipe.r_form);
  signature[0] = recipe.algorithm;
  append(m.bytes, signature);

  m.view.has_signer_info = true;
  m.view.signer_kind = recipe.signer_kind;
  m.view.signer_digest = recipe.digest;
  m.view.generation_time = recipe.generation_time;
  m.view.has_signature = true;
  m.refresh();
  return m;
}

// A root, an authorization authority and a ticket, each signed by the one before.
struct Pki {
  SigningKey root_key, authority_key, ticket_key;
  Bytes root, authority, ticket;

  explicit Pki(Bytes ticket_restrictions = time_start_and_end(1000, 9000)) {
    CertificateRecipe root_spec;
    root_spec.signer_kind = 0;
    root_spec.subject_type = 4;
    root_spec.restrictions = time_start_and_end(100, 100000);
    root = make_certificate(root_spec, root_key, root_key);
    CertificateRecipe authority_spec;
    authority_spec.issuer = id_of(root);
    authority_spec.subject_type = 2;
    authority_spec.restrictions = time_start_and_end(500, 50000);
    authority = make_certificate(authority_spec, authority_key, root_key);
    CertificateRecipe ticket_spec;
    ticket_spec.issuer = id_of(authority);
    ticket_spec.restrictions = std::move(ticket_restrictions);
    ticket = make_certificate(ticket_spec, ticket_key, authority_key);
  }
};

}  // namespace verify_test
