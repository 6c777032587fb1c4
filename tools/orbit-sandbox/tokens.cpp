/*
 * Signs access tokens as JWTs with HMAC-SHA256 over the signing key, and keeps each refresh token
 * it hands out, with its principal and expiry, in a map guarded by mutex_. Issue builds the header
 * and claims, signs them and records a fresh refresh grant. Refresh looks a grant up and calls
 * Issue for the same principal. Verify recomputes the signature and rebuilds the principal from
 * the claims. Access tokens are not stored, so any correctly signed, unexpired token passes Verify
 * while the key stays the same.
 */
#include "tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

#include "base/base64.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "codec.h"

namespace pn::sandbox {
namespace {

json::Value Claims(const Principal& p, std::string_view issuer, std::string_view grant_type, std::int64_t iat,
                   std::int64_t exp, const Account* account) {
  json::Value accounts = json::Value::EmptyObject();
  accounts.set("valid", true);
  accounts.set("bss", p.account);
  // A principal whose account is not found still gets the account claim, with empty ims and name.
  accounts.set("ims", account ? account->ims : "");
  accounts.set("name", account ? account->name : "");
  json::Value c = json::Value::EmptyObject();
  c.set("iam_id", p.iam_id);
  c.set("id", p.iam_id);
  // For a service ID, realmid, identifier and sub come from iam_id and no email claim is set; for
  // a user, identifier and sub are the email.
  c.set("realmid", p.service_id ? "iam" : "OrbitID");
  c.set("identifier", p.service_id ? p.iam_id : p.email);
  c.set("name", p.name);
  if (!p.service_id) c.set("email", p.email);
  c.set("sub", p.service_id ? p.iam_id : p.email);
  c.set("sub_type", p.service_id ? "ServiceId" : "user");
  c.set("account", accounts);
  c.set("iat", iat);
  c.set("exp", exp);
  c.set("iss", std::string(issuer));
  c.set("grant_type", std::string(grant_type));
  c.set("scope", "orbit openid");
  c.set("client_id", "default");
  c.set("jti", RandomId(20));  // every token differs, even within one second
  return c;
}

}  // namespace

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TokenAuthority::TokenAuthority(std::string signing_key, std::string issuer, const World& world)
    : key_(std::move(signing_key)), issuer_(std::move(issuer)), world_(world) {
  std::int64_t now = NowSeconds();
  for (const SeededRefreshToken& t : world.refresh_tokens)
    refresh_tokens_[t.token] = Grant{t.principal, t.expired ? now - 1 : now + world.refresh_token_ttl};
}

std::string TokenAuthority::Sign(std::string_view data) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &len);
  // The MAC is encoded as unpadded URL-safe base64, the same form used for the header and claims
  // segments.
  return base64::Encode(std::string_view(reinterpret_cast<const char*>(mac), len), base64::kRawUrl);
}

IssuedTokens TokenAuthority::Issue(const Principal& principal, std::string_view grant_type) {
  std::int64_t now = NowSeconds();
  std::int64_t exp = now + world_.access_token_ttl;
  json::Value header(json::Object{{"alg", "HS256"}, {"typ", "JWT"}, {"kid", "sandbox-1"}});
  json::Value claims = Claims(principal, issuer_, grant_type, now, exp, world_.FindAccount(principal.account));
  std::string signing_input =
      base64::Encode(json::Write(header), base64::kRawUrl) + "." +
      base64::Encode(json::Write(claims, {.indent = "", .escape_html = false}), base64::kRawUrl);
  IssuedTokens out;
  out.access_token = signing_input + "." + Sign(signing_input);
  out.refresh_token = "rt." + RandomToken(32);
  out.expires_in = world_.access_token_ttl;
  out.expiration = exp;
  // Only the map update is locked; the token is built and signed outside the lock.
  std::lock_guard lock(mutex_);
  refresh_tokens_[out.refresh_token] = Grant{principal, now + world_.refresh_token_ttl};
  return out;
}

std::expected<IssuedTokens, RefreshRefusal> TokenAuthority::Refresh(std::string_view refresh_token) {
  Principal principal;
  {
    // The lock covers only the lookup, because Issue takes mutex_ again to store the new grant.
    std::lock_guard lock(mutex_);
    auto it = refresh_tokens_.find(refresh_token);
    if (it == refresh_tokens_.end()) return std::unexpected(RefreshRefusal::kUnknown);
    // A grant whose expiry equals the current second counts as expired.
    if (it->second.expires_at <= NowSeconds()) return std::unexpected(RefreshRefusal::kExpired);
    principal = it->second.principal;
  }
  // The old refresh token stays valid until it expires: several processes
  // of one session may renew with it at the same time.
  return Issue(principal, "refresh_token");
}

Result<Principal> TokenAuthority::Verify(std::string_view authorization) const {
  constexpr std::string_view kScheme = "bearer ";
  // The scheme is matched case-insensitively, and a header of exactly "Bearer " with nothing after
  // it fails here.
  if (authorization.size() <= kScheme.size()) return Fail("missing bearer token");
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return Fail("not a bearer token");
  std::string_view token = authorization.substr(kScheme.size());
  auto dot1 = token.find('.');
  auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  // Exactly two dots are required, so "a.b" and "a.b.c.d" are both refused.
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return Fail("malformed token");
  std::string expected = Sign(token.substr(0, dot2));
  std::string_view given = token.substr(dot2 + 1);
  // Lengths are compared first because CRYPTO_memcmp needs equal sizes; the comparison itself
  // takes the same time wherever the bytes differ.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
    return Fail("token signature is not valid");
  PN_TRY(std::string payload, base64::Decode(token.substr(dot1 + 1, dot2 - dot1 - 1), base64::kRawUrl));
  PN_TRY(json::Value claims, json::Parse(payload));
  const json::Value* exp = claims.find("exp");
  // Only exp is checked, against the current second; iat and iss are not.
  if (!exp || !exp->to_int64() || *exp->to_int64() <= NowSeconds()) return Fail("token has expired");
  Principal p;
  p.service_id = TextOf(claims, "sub_type") == "ServiceId";
  p.iam_id = TextOf(claims, "iam_id");
  p.email = TextOf(claims, "email");
  p.name = TextOf(claims, "name");
  if (const json::Value* account = claims.find("account")) p.account = TextOf(*account, "bss");
  return p;
}

}  // namespace pn::sandbox
