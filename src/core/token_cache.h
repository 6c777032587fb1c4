#pragma once
// The token cache shared by the token-based authenticators (IAM, Datara):
// validity, the synchronous fetch under a process-wide lock per kind, and
// the background renewal once 80 % of a token's lifetime has passed.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "net/http.h"

namespace pn::core {

struct TokenData {
  std::string AccessToken;
  std::int64_t RefreshTime = 0;  // seconds since the Unix epoch
  std::int64_t Expiration = 0;   // seconds since the Unix epoch
};

// Current time in whole seconds since the Unix epoch.
std::int64_t GetCurrentTime();

// The two locks of one kind of authenticator, shared by every instance of
// that kind in the process.
struct TokenLocks {
  std::mutex request;  // held across a synchronous fetch
  std::mutex refresh;  // guards the check-and-advance of RefreshTime
};

// Token data and HTTP client of one authenticator. Held by shared pointer so
// that a background renewal can outlive the authenticator that started it.
class TokenState {
 public:
  std::optional<TokenData> Get() const;
  void Set(TokenData data);
  // True (and RefreshTime advanced by a minute) when the refresh time has
  // passed; the caller holds the kind's refresh lock.
  bool AdvanceRefreshTime(std::int64_t now);

  // The client for token requests, made by `make` on first use and kept.
  std::shared_ptr<net::Client> Client(const std::function<std::shared_ptr<net::Client>()>& make);
  void SetClient(std::shared_ptr<net::Client> client);

 private:
  mutable std::mutex mu_;
  std::optional<TokenData> data_;
  std::shared_ptr<net::Client> client_;
};

// One token request of a kind, independent of the authenticator object.
using TokenFetch = std::function<Result<TokenData>()>;

// getToken: the stored access token, fetching one synchronously when there
// is no valid token and starting a background renewal when one is due.
Result<std::string> GetToken(const std::shared_ptr<TokenState>& state, TokenLocks& locks, const TokenFetch& fetch);

// Blocks until no background renewal is running (also run when the process
// ends, so that no renewal is cut off inside the HTTP layer).
void WaitForTokenRenewals();

}  // namespace pn::core
