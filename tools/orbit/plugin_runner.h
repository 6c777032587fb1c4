#pragma once
// Starting a plug-in: for a command (its words, the user's standard streams
// and environment) and for the metadata hand-shake.
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::orbit {

// Replaces this process with `program` running `words`; returns only when
// the program cannot be started.
Error ExecPlugin(const std::string& program, const std::vector<std::string>& words);

// Runs `program SendMetadata` with no input and returns the JSON object it
// prints. The run is bounded: after `timeout_ms`, or past 1 MiB of output,
// the plug-in and anything it started are killed and the metadata refused.
Result<json::Value> ReadMetadata(const std::string& program, int timeout_ms);

// The metadata time limit: ORBIT_PLUGIN_TIMEOUT seconds, default 10.
int MetadataTimeoutMs();

}  // namespace pn::orbit
