#pragma once
// --save-failed FILE describes the run that wrote it: the entries that were
// not accepted, each exactly as it was read, as a bulk body ready to send
// again in the body's own form (a JSON array, or JSON Lines); when every
// entry was accepted the file is removed, so that "send the saved file
// until there is none" never sends an accepted message twice. The file is
// written beside its place and renamed into it: whole or not at all.
#include <string>
#include <vector>

#include "base/error.h"
#include "commands/pushservicev1/bulk/journal.h"
#include "commands/pushservicev1/bulk/plan.h"
#include "commands/pushservicev1/bulk/source.h"

namespace pn::commands::pushservicev1::bulk {

// `failed`: ranges of entry indexes, ascending, within the plan's batches.
Status SaveFailed(const std::string& path, const BodySource& source, const Plan& plan,
                  const std::vector<EntryRange>& failed);

// Every entry was accepted: no file (a missing one is fine).
Status RemoveSaved(const std::string& path);

}  // namespace pn::commands::pushservicev1::bulk
