#pragma once
// Processor time spent on the body itself, for the bulk benchmark: reading,
// decoding and checking the input, and writing the batches. Written to the
// file named by the setting PN_BULK_TIMINGS, when it is set; nothing else
// reads it.
#include <cstddef>

namespace pn::commands::pushservicev1::bulk {

inline constexpr const char* kTimingsSetting = "PN_BULK_TIMINGS";

// Processor time of the calling thread, in seconds.
double ThreadCpuSeconds();

// Appends "decode SECONDS encode SECONDS entries N" to the file named by
// PN_BULK_TIMINGS; does nothing when the setting is empty.
void ReportTimings(double decode_seconds, double encode_seconds, std::size_t entries);

}  // namespace pn::commands::pushservicev1::bulk
