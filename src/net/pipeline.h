#pragma once
// The stages every request of the program passes through, from the top:
// the credential origin rule and redirects (Client), retries (retry.h), the
// trace, the transport. Client alone puts them together, so no caller can
// add or leave out one; callers choose only the transport at the bottom and
// the ClientOptions.
//
// The trace lives above this layer (trace/ depends on net/), so its stage
// and its one-line notes are hooks the program sets once at start-up,
// before any request is made. Unset, the stage passes requests through and
// notes go nowhere.
#include <functional>
#include <memory>
#include <string>

#include "net/http.h"

namespace pn::net {

struct TraceHooks {
  // The trace stage over a transport.
  std::function<std::shared_ptr<RoundTripper>(std::shared_ptr<RoundTripper>)> stage;
  // One line about the exchange that is not a request or an answer: a
  // retry, a redirect followed or refused, an Expect: 100-continue step.
  std::function<void(const std::string&)> note;
};

void SetTraceHooks(TraceHooks hooks);

// The trace stage over `transport` (the transport itself when no stage is set).
std::shared_ptr<RoundTripper> TraceStage(std::shared_ptr<RoundTripper> transport);
void TraceNote(const std::string& line);

}  // namespace pn::net
