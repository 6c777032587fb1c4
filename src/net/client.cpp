/*
 * Sends HTTP requests through a retrying, traced transport and follows redirects itself. Do sets
 * one deadline for the whole exchange. For each hop it checks whether the request's credentials
 * may travel to that URL, sends the request, and on a redirect with a Location it resolves the
 * target and asks CheckRedirect whether to follow. It then rewrites the request for the next hop.
 * Every error leaves prefixed with the operation and a URL with its password hidden.
 */
#include <cctype>

#include "base/control_escape.h"
#include "base/strings.h"
#include "net/credentials.h"
#include "net/errors.h"
#include "net/http.h"
#include "net/limits.h"
#include "net/pipeline.h"
#include "net/redirect.h"
#include "net/retry.h"
#include "net/url.h"

namespace pn::net {
namespace {

// "GET" -> "Get", as the operation is named in client errors.
std::string Operation(const std::string& method) {
  std::string op = method;
  for (size_t i = 1; i < op.size(); ++i) op[i] = AsciiLower(op[i]);
  return op;
}

// The URL as shown in errors: a password in it is replaced.
std::string Redacted(const std::string& raw) {
  auto url = ParseUrl(raw);
  if (!url || url->userinfo.find(':') == std::string::npos) return raw;
  url->userinfo = url->userinfo.substr(0, url->userinfo.find(':')) + ":xxxxx";
  return url->String() + (url->fragment.empty() ? "" : "#" + url->fragment);
}

Error Wrap(const Request& request, const Error& error) {
  return Rephrase(error, Operation(request.method) + " \"" + Redacted(request.url) + "\": " + error.message());
}

}  // namespace

std::size_t Request::BodySize() const {
  std::size_t size = body.size();
  for (std::string_view part : body_parts) size += part.size();
  return size;
}

// Members are initialised in declaration order, so transport_ must come before sender_ in the
// class for sender_ to see it. A null transport means DefaultTransport.
Client::Client(std::shared_ptr<RoundTripper> transport, ClientOptions options)
    : transport_(std::move(transport)),
      sender_(
          std::make_shared<RetryTransport>(TraceStage(transport_ ? transport_ : DefaultTransport()), options.retry)),
      options_(std::move(options)) {}

Result<Response> Client::Do(Request request) {
  PN_TRY(Url current, ParseUrl(request.url));
  // A zero, negative or too large configured timeout falls back to kExchangeTimeout.
  Clock::duration timeout = options_.timeout > Clock::duration::zero() && options_.timeout < kExchangeTimeout
                                ? options_.timeout
                                : kExchangeTimeout;
  auto deadline = Clock::now() + TestLimit(kTestTimeoutSetting, timeout);
  // A caller's earlier deadline is kept, and the one deadline covers every hop and retry.
  if (!request.deadline || deadline < *request.deadline) request.deadline = deadline;
  for (int redirects = 0;; ++redirects) {
    if (auto safe = CheckCredentialTransport(request, current); !safe) return Fail(Wrap(request, safe.error()));
    auto response = sender_->RoundTrip(request);
    if (!response) return Fail(Wrap(request, response.error()));
    auto location = response->header.Get("Location");
    // A 3xx response without a Location header is returned like any other response.
    if (!IsRedirect(response->status_code) || !location) return response;
    // With max_redirects at 10, ten redirects are followed and the eleventh redirect response
    // fails. With 0, the first redirect fails.
    if (redirects >= options_.max_redirects) {
      return Fail(Wrap(request, Error("stopped after " + std::to_string(options_.max_redirects) + " redirects")));
    }
    auto next = ResolveReference(current, *location);
    if (!next) {
      // The server's text, shown with its control characters escaped.
      return Fail(Wrap(request, Error(EscapeControls("failed to parse Location header \"" + *location +
                                                     "\": " + next.error().message()))));
    }
    int code = response->status_code;
    if (auto allowed = CheckRedirect(request, current, *next); !allowed) {
      TraceNote("Redirect " + std::to_string(code) + " from " + Address(current) + " to " + Address(*next) +
                " refused: the request carries credentials");
      return Fail(Wrap(request, allowed.error()));
    }
    TraceNote("Following redirect " + std::to_string(code) + " from " + Address(current) + " to " + Address(*next));
    // Codes 307 and 308 keep the method, body and headers.
    if (code == 301 || code == 302 || code == 303) {
      // The body goes, but the request stays bound to its origin: the
      // credential it carried must not lead anywhere else on a later hop.
      if (request.method != "HEAD") request.method = "GET";
      request.body.clear();
      request.body_parts.clear();
      request.header.Del("Content-Type");
      request.header.Del("Content-Length");
    }
    // A fragment is never sent, so the next hop's URL is rebuilt without it.
    next->fragment.clear();
    current = *next;
    request.url = current.String();
  }
}

}  // namespace pn::net
