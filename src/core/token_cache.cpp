#include "core/token_cache.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace pn::core {
namespace {

// Background renewals in flight. Never destroyed: a renewal may still be
// finishing while the process ends.
struct Renewals {
  std::mutex mu;
  std::condition_variable done;
  int running = 0;
  bool exit_hook = false;
};

Renewals& InFlight() {
  static Renewals* renewals = new Renewals();
  return *renewals;
}

void Enter() {
  Renewals& r = InFlight();
  std::lock_guard lock(r.mu);
  ++r.running;
  // Registered after the HTTP layer and TLS library were set up by the
  // first token request, so it runs before their clean-up at exit.
  if (!r.exit_hook) r.exit_hook = std::atexit(WaitForTokenRenewals) == 0;
}

void Leave() {
  Renewals& r = InFlight();
  std::lock_guard lock(r.mu);
  --r.running;
  r.done.notify_all();
}

bool IsValid(const std::optional<TokenData>& data, std::int64_t now) {
  return data && !data->AccessToken.empty() && now < data->Expiration;
}

struct RenewalJob {
  std::shared_ptr<TokenState> state;
  TokenFetch fetch;
  void Run() {
    // A failed renewal leaves the current token in use until it expires.
    if (auto fresh = fetch()) state->Set(std::move(*fresh));
  }
};

void StartRenewal(const std::shared_ptr<TokenState>& state, const TokenFetch& fetch) {
  Enter();
  auto job = std::make_unique<RenewalJob>(RenewalJob{state, fetch});
  try {
    std::thread([job = std::move(job)]() mutable {
      {
        // Release everything the job holds before counting it as done.
        auto owned = std::move(job);
        owned->Run();
      }
      Leave();
    }).detach();
  } catch (const std::system_error&) {
    Leave();  // no thread available: skip this renewal, the token stays
  }
}

}  // namespace

std::int64_t GetCurrentTime() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<TokenData> TokenState::Get() const {
  std::lock_guard lock(mu_);
  return data_;
}

void TokenState::Set(TokenData data) {
  std::lock_guard lock(mu_);
  data_ = std::move(data);
}

bool TokenState::AdvanceRefreshTime(std::int64_t now) {
  std::lock_guard lock(mu_);
  if (!data_ || data_->RefreshTime < 0 || now <= data_->RefreshTime) return false;
  data_->RefreshTime += 60;
  return true;
}

std::shared_ptr<net::Client> TokenState::Client(const std::function<std::shared_ptr<net::Client>()>& make) {
  std::lock_guard lock(mu_);
  if (!client_) client_ = make();
  return client_;
}

void TokenState::SetClient(std::shared_ptr<net::Client> client) {
  std::lock_guard lock(mu_);
  client_ = std::move(client);
}

Result<std::string> GetToken(const std::shared_ptr<TokenState>& state, TokenLocks& locks, const TokenFetch& fetch) {
  std::optional<TokenData> data = state->Get();
  if (!IsValid(data, GetCurrentTime())) {
    std::lock_guard lock(locks.request);
    data = state->Get();
    if (!IsValid(data, GetCurrentTime())) {
      PN_TRY(TokenData fresh, fetch());
      state->Set(fresh);
      data = std::move(fresh);
    }
  } else {
    bool due;
    {
      std::lock_guard lock(locks.refresh);
      due = state->AdvanceRefreshTime(GetCurrentTime());
    }
    if (due) StartRenewal(state, fetch);
  }
  if (!data || data->AccessToken.empty()) return Fail("Error while trying to get access token");
  return data->AccessToken;
}

void WaitForTokenRenewals() {
  Renewals& r = InFlight();
  std::unique_lock lock(r.mu);
  r.done.wait(lock, [&] { return r.running == 0; });
}

}  // namespace pn::core
