#pragma once
// --journal FILE: the IDs of the messages a campaign's journal records as
// accepted, in the order the journal holds them.
#include <string>

#include "base/error.h"
#include "commands/pushservicev1/report/ids.h"

namespace pn::commands::pushservicev1::report {

Result<IdList> ReadJournalIds(const std::string& path);

}  // namespace pn::commands::pushservicev1::report
