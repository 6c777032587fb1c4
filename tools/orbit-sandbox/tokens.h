#pragma once
// Issues and checks the platform's tokens: access tokens are JSON Web Tokens
// signed with the sandbox's own key (HMAC-SHA256), carrying the claims the
// host and the plug-in read; refresh tokens are opaque and remembered here.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/error.h"
#include "world.h"

namespace pn::sandbox {

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::int64_t expiration = 0;
};

// Why a refresh token was refused.
enum class RefreshRefusal { kUnknown, kExpired };

std::int64_t NowSeconds();

class TokenAuthority {
 public:
  TokenAuthority(std::string signing_key, std::string issuer, const World& world);

  IssuedTokens Issue(const Principal& principal, std::string_view grant_type);
  std::expected<IssuedTokens, RefreshRefusal> Refresh(std::string_view refresh_token);
  // Checks an "Authorization" value of the form "Bearer <token>": signature,
  // expiry and subject. The error text says what is wrong.
  Result<Principal> Verify(std::string_view authorization) const;

 private:
  struct Grant {
    Principal principal;
    std::int64_t expires_at;
  };
  std::string Sign(std::string_view data) const;

  std::string key_;
  std::string issuer_;
  const World& world_;
  std::mutex mutex_;
  std::map<std::string, Grant, std::less<>> refresh_tokens_;
};

}  // namespace pn::sandbox
