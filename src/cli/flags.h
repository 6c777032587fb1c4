#pragma once
// Flags of one command and their standard listing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::cli {

struct Flag {
  std::string name;
  std::string shorthand;  // one letter or empty
  std::string usage;
  std::string default_value;
  bool is_bool = false;
  bool hidden = false;
  bool required = false;
  bool changed = false;  // given on the command line
  std::string value;
  std::string* bound = nullptr;  // also receives the value when set

  void Set(std::string v);
};

class FlagSet {
 public:
  // Text-valued flag; `bind` (optional) receives the value when given.
  Flag& AddString(std::string name, std::string usage, std::string* bind = nullptr);
  Flag& AddBool(std::string name, std::string shorthand, std::string usage);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(std::string_view letter) const;
  // Flags sorted by name.
  std::vector<Flag*> Sorted() const;
  bool HasVisible() const;
  bool empty() const { return flags_.empty(); }

 private:
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The listing of `flags` (sorted, visible only): "  -h, --help" for flags with
// a shorthand, six blanks and "--name" for the others, the value placeholder,
// then the usage text aligned three blanks after the longest flag column.
std::string FlagUsages(const std::vector<Flag*>& flags);

// The value placeholder of a flag and its usage text without back quotes:
// a back-quoted word of the usage names the placeholder, else "string"
// (nothing for switches).
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag);

}  // namespace pn::cli
