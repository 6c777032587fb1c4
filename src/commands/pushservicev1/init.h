#pragma once
// `init`: lists the account's push service instances in the current region,
// lets the user pick one, and stores its name in "./config.json".
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "commands/session.h"
#include "terminal/ui.h"

namespace pn::commands::pushservicev1 {

// Names of the listed instances whose CRN contains "push" and whose region
// is the session's region, in listing order. Fails when the listing cannot
// be had: the request was not sent, was refused, or the reply is not a
// listing.
Result<std::vector<std::string>> retrievePushInstance(const Session& session);

// Asks for one of `choices` (numbered, default hidden); the index of the
// first choice equal to the answer, -1 when nothing was chosen.
Result<int> promptForChoices(terminal::UI& ui, const std::string& prompt, const std::vector<std::string>& choices,
                             bool required);

// Creates an empty file (mode 0666 before the creation mask) when `path`
// does not exist. Errors are ignored.
void CreateFile(const std::string& path);

// The local instance file as init leaves it.
inline constexpr const char* kInstanceFilePath = "./config.json";

// The text of "./config.json" as it is (none counts as empty). Fails,
// naming the file, when it cannot be read or is not a JSON object, which
// init then leaves as it is.
Result<std::string> ReadInstanceFile();

// Writes `text` to "./config.json", replacing the file only once the new
// one is complete.
Status WriteInstanceFile(const std::string& text);

// The listed instance named `wanted`, or an error listing the names.
Result<std::string> SelectByName(const std::vector<std::string>& names, const std::string& wanted);

// The init command's work over the given streams: selects `instance` when
// it is not empty, else the only instance or the one the user picks, in
// `session`'s account and region. Its failure is returned for the command's
// action to print.
Status RunInit(std::istream& in, std::ostream& out, std::ostream& err, const Session& session,
               const std::string& instance);

}  // namespace pn::commands::pushservicev1
