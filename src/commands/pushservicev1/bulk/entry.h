#pragma once
// One entry of a bulk body checked as a message body and put in the form
// the JSON writer gives it. An entry already in that form (the common
// case) is its own written form and is never decoded into a record.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::commands::pushservicev1::bulk {

struct WrittenEntry {
  bool as_is = false;     // the entry's own text is its written form
  std::size_t bytes = 0;  // size of the written form
};

// Checks `text`, as the user's input and against the input rules (an entry
// is an object with a message); unless it is in written form already,
// appends its written form to `rewritten`. Fails with the decoder's or the
// rules' error.
Result<WrittenEntry> WriteEntry(std::string_view text, std::string& rewritten);

}  // namespace pn::commands::pushservicev1::bulk
