// The sandbox's parsers of outside input: URL-encoded forms, basic
// credentials, Base64, media types, and seed documents with fault rules.
// The input's first byte picks the parser; the rest is its text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../tools/orbit-sandbox/codec.h"
#include "../../tools/orbit-sandbox/faults.h"
#include "../../tools/orbit-sandbox/world.h"
#include "base/json/parse.h"

namespace {

using namespace pn::sandbox;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void Forms(std::string_view text) {
  auto form = ParseForm(text);
  if (!form) return;
  for (const auto& [name, value] : *form) Check(FormValue(*form, name) != nullptr, "a parsed name is found again");
}

void Credentials(std::string_view text) {
  auto creds = ParseBasicAuth("Basic " + std::string(text));
  if (creds) Check(creds->user.find(':') == std::string::npos, "the user name stops at the first colon");
  (void)MediaType(text);
}

void Seed(std::string_view text) {
  auto doc = pn::json::Parse(text);
  if (!doc) return;
  auto world = LoadWorld(*doc);
  if (!world) return;
  for (const auto& [key, principal] : world->api_keys)
    if (!key.empty()) Check(world->PrincipalForApiKey(key) != nullptr, "every seeded key logs in");
  (void)ParseFaults(world->faults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: Forms(text); break;
    case 1: Credentials(text); break;
    default: Seed(text); break;
  }
  return 0;
}
