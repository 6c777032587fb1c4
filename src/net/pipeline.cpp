/*
 * Holds the trace hooks in one function-local static that SetTraceHooks overwrites; TraceStage and
 * TraceNote pass through or do nothing while a hook is empty.
 */
#include "net/pipeline.h"

namespace pn::net {
namespace {

TraceHooks& Hooks() {
  static TraceHooks hooks;
  return hooks;
}

}  // namespace

void SetTraceHooks(TraceHooks hooks) { Hooks() = std::move(hooks); }

std::shared_ptr<RoundTripper> TraceStage(std::shared_ptr<RoundTripper> transport) {
  return Hooks().stage ? Hooks().stage(std::move(transport)) : transport;
}

void TraceNote(const std::string& line) {
  if (Hooks().note) Hooks().note(line);
}

}  // namespace pn::net
