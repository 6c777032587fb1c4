// The default transport: HTTP/1.1 over TCP or TLS, proxies from the
// environment, and idle connections kept per host for reuse.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "base/base64.h"
#include "net/conn.h"
#include "net/errors.h"
#include "net/http.h"
#include "net/limits.h"
#include "net/pipeline.h"
#include "net/proxy.h"
#include "net/url.h"
#include "net/wire.h"

namespace pn::net {
namespace {

// A body larger than this is announced with "Expect: 100-continue": a server
// that refuses it (413, 401) says so before the upload. A server that does
// not answer the expectation gets the body after kContinueWait anyway.
constexpr std::size_t kExpectContinueBytes = 1u << 20;
constexpr auto kContinueWait = std::chrono::seconds(1);
// A final answer before the body with no length (ended by the close of the
// connection) is read for this long at most: a server may keep the
// connection open, waiting for a next request that never comes.
constexpr auto kEarlyAnswerWait = std::chrono::milliseconds(200);
constexpr int kExpectationFailed = 417;

// Room for the connections of parallel bulk batches.
constexpr size_t kMaxIdlePerHost = 8;

constexpr const char* kHeaderTimeout = "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
constexpr const char* kBodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

bool Replayable(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

Error ForPhase(const Error& error, bool in_body) {
  if (!IsTimeout(error)) return error;
  return Rephrase(error, in_body ? kBodyTimeout : kHeaderTimeout);
}

std::string ProxyAuthorization(const Url& proxy) {
  auto decoded = QueryUnescape(proxy.userinfo);
  return "Basic " + base64::Encode(decoded ? *decoded : proxy.userinfo);
}

// What happened to one attempt at sending the request.
struct Attempt {
  bool reused = false;
  bool wrote = false;
  size_t bytes_sent = 0;
  bool received = false;
  bool in_body = false;
};

class Transport final : public RoundTripper {
 public:
  explicit Transport(const TransportOptions& options)
      : options_(options), proxies_(options.proxy_from_environment ? ProxyConfig::FromEnvironment() : ProxyConfig{}) {}

  Result<Response> RoundTrip(const Request& request) override;

 private:
  Result<std::shared_ptr<TlsConfig>> Tls();
  std::unique_ptr<Conn> TakeIdle(const std::string& key);
  void PutIdle(const std::string& key, std::unique_ptr<Conn> conn);
  Result<std::unique_ptr<Conn>> Connect(const Url& target, const std::optional<Url>& proxy, Deadline deadline);
  Status Exchange(Conn& conn, const std::string& head, bool expect, const Request& request, ReadResult& result,
                  Attempt& attempt);

  TransportOptions options_;
  ProxyConfig proxies_;
  std::mutex mu_;
  std::shared_ptr<TlsConfig> tls_;
  std::map<std::string, std::vector<std::unique_ptr<Conn>>> idle_;
};

Result<std::shared_ptr<TlsConfig>> Transport::Tls() {
  std::lock_guard lock(mu_);
  if (!tls_) {
    PN_TRY(tls_, TlsConfig::New(options_.insecure_skip_verify));
  }
  return tls_;
}

std::unique_ptr<Conn> Transport::TakeIdle(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = idle_.find(key);
  if (it == idle_.end()) return nullptr;
  auto& list = it->second;
  while (!list.empty()) {
    auto conn = std::move(list.back());
    list.pop_back();
    if (conn->IdleAndOpen()) return conn;
  }
  return nullptr;
}

void Transport::PutIdle(const std::string& key, std::unique_ptr<Conn> conn) {
  std::lock_guard lock(mu_);
  auto& list = idle_[key];
  if (list.size() < kMaxIdlePerHost) list.push_back(std::move(conn));
}

Result<std::unique_ptr<Conn>> Transport::Connect(const Url& target, const std::optional<Url>& proxy,
                                                 Deadline deadline) {
  std::unique_ptr<Conn> conn;
  if (proxy) {
    auto dialed = Conn::Dial(proxy->host, proxy->EffectivePort(), deadline);
    if (!dialed) return Fail(Rephrase(dialed.error(), "proxyconnect tcp: " + dialed.error().message()));
    conn = std::move(*dialed);
    if (target.scheme == "https") {
      std::string connect = "CONNECT " + target.HostPort() + " HTTP/1.1\r\nHost: " + target.HostPort() + "\r\n";
      if (!proxy->userinfo.empty()) connect += "Proxy-Authorization: " + ProxyAuthorization(*proxy) + "\r\n";
      connect += "\r\n";
      PN_CHECK(conn->Write(connect, deadline));
      Reader reader(*conn);
      auto head = ReadResponseHead(reader, deadline);
      if (!head) return Fail(Rephrase(head.error(), "proxyconnect tcp: " + head.error().message()));
      if (head->status_code != 200) return Fail("proxyconnect tcp: proxy refused the tunnel: " + head->status);
    }
  } else {
    PN_TRY(conn, Conn::Dial(target.host, target.EffectivePort(), deadline));
  }
  if (target.scheme == "https") {
    PN_TRY(auto tls, Tls());
    PN_CHECK(conn->StartTls(tls, target.host, deadline));
  }
  return conn;
}

// Small body parts are gathered so that each write (and TLS record) goes
// out full; a part at least that large goes as it lies.
constexpr std::size_t kGatherBytes = 64 * 1024;

Status WriteBody(Conn& conn, const Request& request, std::size_t* sent) {
  if (!request.body.empty()) PN_CHECK(conn.Write(request.body, request.deadline, sent));
  std::string gathered;
  auto flush = [&]() -> Status {
    if (gathered.empty()) return {};
    Status written = conn.Write(gathered, request.deadline, sent);
    gathered.clear();
    return written;
  };
  for (std::string_view part : request.body_parts) {
    if (gathered.size() + part.size() > kGatherBytes) PN_CHECK(flush());
    if (part.size() >= kGatherBytes) {
      PN_CHECK(conn.Write(part, request.deadline, sent));
      continue;
    }
    if (gathered.empty()) gathered.reserve(kGatherBytes);
    gathered += part;
  }
  return flush();
}

// After a head announcing "Expect: 100-continue": true when the server
// answered for good before the body (its answer then in `result`), false
// when the body is to go (an interim answer, or none within kContinueWait).
Result<bool> AnsweredBeforeBody(Reader& reader, const Request& request, ReadResult& result, Attempt& attempt) {
  Deadline wait = Clock::now() + kContinueWait;
  if (request.deadline && *request.deadline < *wait) wait = request.deadline;
  auto head = ReadResponseHead(reader, wait);
  if (!head) {
    // Silence is no answer: the body goes. A partial head stays buffered.
    if (IsTimeout(head.error()) && !(request.deadline && Clock::now() >= *request.deadline)) {
      TraceNote("Expect: 100-continue: no answer yet, sending the body");
      return false;
    }
    return std::unexpected(head.error());
  }
  attempt.received = true;
  if (head->status_code >= 100 && head->status_code < 200) {
    TraceNote("Expect: 100-continue: the server answered " + head->status + ", sending the body");
    return false;
  }
  TraceNote("Expect: 100-continue: the server answered " + head->status + " before the body, which was not sent");
  result.response = std::move(*head);
  attempt.wrote = true;
  result.keep_alive = false;  // the announced body never came: the connection is out of step
  const Header& h = result.response.header;
  if (h.Get("Content-Length") || h.Get("Transfer-Encoding")) {
    PN_CHECK(ReadResponseRest(reader, request.method, request.deadline, result, &attempt.in_body));
    return true;
  }
  Deadline early = Clock::now() + kEarlyAnswerWait;
  if (request.deadline && *request.deadline < *early) early = request.deadline;
  bool in_body = false;
  Status rest = ReadResponseRest(reader, request.method, early, result, &in_body);
  // What came within the wait is the answer's text; its status is what counts.
  bool overall = request.deadline && Clock::now() >= *request.deadline;
  if (!rest && !(in_body && IsTimeout(rest.error()) && !overall)) {
    attempt.in_body = in_body;
    return std::unexpected(rest.error());
  }
  return true;
}

Status Transport::Exchange(Conn& conn, const std::string& head, bool expect, const Request& request, ReadResult& result,
                           Attempt& attempt) {
  // The body goes out after the head, so that a large one is never copied.
  PN_CHECK(conn.Write(head, request.deadline, &attempt.bytes_sent));
  Reader reader(conn);
  if (expect) {
    PN_TRY(bool answered, AnsweredBeforeBody(reader, request, result, attempt));
    if (answered) return {};
  }
  std::size_t body_sent = 0;
  Status body = WriteBody(conn, request, &body_sent);
  attempt.bytes_sent += body_sent;
  PN_CHECK(body);
  attempt.wrote = true;
  auto read = ReadResponse(reader, request.method, request.deadline, result, &attempt.in_body);
  attempt.received = attempt.received || reader.consumed() > 0;
  return read;
}

// The earlier of the request's deadline and the end of the connect limit.
Deadline ConnectDeadline(Deadline deadline, Clock::duration limit) {
  auto end = Clock::now() + std::min(limit, TestLimit(kTestConnectTimeoutSetting, limit));
  return deadline && *deadline < end ? *deadline : end;
}

// A failed exchange: whether the request went out, and the response as far
// as it came when only its body failed.
Error Failed(const Error& error, const Attempt& attempt, ReadResult& partial) {
  Error phrased = ForPhase(error, attempt.in_body);
  return WithDetail(phrased, [&](TransportError& d) {
    d.request_sent = attempt.bytes_sent > 0;
    if (!attempt.in_body) return;
    d.partial = std::make_shared<const Response>(std::move(partial.response));
    d.body_error = phrased.message();
  });
}

Result<Response> Transport::RoundTrip(const Request& request) {
  PN_CHECK(ValidateRequest(request));
  PN_TRY(Url url, ParseUrl(request.url));
  if (url.scheme != "http" && url.scheme != "https") return Fail("unsupported protocol scheme \"" + url.scheme + "\"");
  if (url.host.empty()) return Fail("http: no Host in request URL");
  PN_TRY(std::optional<Url> proxy, proxies_.ProxyFor(url));

  bool absolute_form = proxy && url.scheme == "http";
  Url bare = url;
  bare.fragment.clear();
  bare.userinfo.clear();
  std::string target = absolute_form ? url.scheme + "://" + url.Authority() + url.RequestUri() : url.RequestUri();
  Header extra;
  if (absolute_form && !proxy->userinfo.empty()) extra.Add("Proxy-Authorization", ProxyAuthorization(*proxy));
  std::string host = request.header.Get("Host").value_or(url.Authority());
  bool expect = request.BodySize() > kExpectContinueBytes;
  auto head_of = [&] {
    Header lines = extra;
    if (expect) lines.Add("Expect", "100-continue");
    return FormatRequestHead(request, target, host, lines);
  };
  std::string head = head_of();
  std::string key = (proxy ? proxy->HostPort() + " " : "") + url.scheme + "://" + url.HostPort();

  for (int round = 0;; ++round) {
    Attempt attempt;
    auto conn = TakeIdle(key);
    attempt.reused = conn != nullptr;
    if (!conn) {
      auto fresh = Connect(url, proxy, ConnectDeadline(request.deadline, options_.connect_timeout));
      if (!fresh) {
        // The connect limit keeps its own words; the overall one is worded as
        // any other time-out of the exchange.
        bool overall = request.deadline && Clock::now() >= *request.deadline;
        return Fail(overall ? ForPhase(fresh.error(), false) : fresh.error());
      }
      conn = std::move(*fresh);
    }
    ReadResult result;
    if (auto done = Exchange(*conn, head, expect, request, result, attempt); !done) {
      // A kept-alive connection the server had already dropped: try once
      // more on a new one when nothing came back and a repeat is harmless.
      bool retry = attempt.reused && !attempt.received && !IsTimeout(done.error()) &&
                   (!attempt.wrote || Replayable(request.method));
      if (retry && round == 0) continue;
      return Fail(Failed(done.error(), attempt, result));
    }
    if (result.keep_alive) PutIdle(key, std::move(conn));
    // A server that does not take the expectation gets the request again at
    // once without it (the body never went out), once.
    if (expect && result.response.status_code == kExpectationFailed) {
      expect = false;
      head = head_of();
      round = -1;
      continue;
    }
    return std::move(result.response);
  }
}

}  // namespace

std::shared_ptr<RoundTripper> NewTransport(const TransportOptions& options) {
  return std::make_shared<Transport>(options);
}

std::shared_ptr<RoundTripper> DefaultTransport() {
  static const std::shared_ptr<RoundTripper> transport = NewTransport(TransportOptions{});
  return transport;
}

}  // namespace pn::net
