#pragma once
// The body of a bulk send where it lies: the flag's own text, a regular
// file read in place, or anything that cannot be read twice (standard
// input, a pipe, a device) copied once into an unnamed temporary file that
// disappears with the process, even a killed one. The body is read in
// pieces, twice (checked, then sent), and never held whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace pn::commands::pushservicev1::bulk {

class BodySource {
 public:
  // "@-" is standard input, "@PATH" the file at PATH, anything else the
  // body itself. `as_file`: the value names a file (it starts with "@").
  static Result<BodySource> Open(const std::string& value, bool as_file);
  // The body given as text.
  static BodySource FromText(std::string text);

  std::uint64_t size() const { return size_; }
  // Appends bytes [offset, offset + n) to `out`, fewer at the end. Safe
  // from several threads at once.
  Status ReadAt(std::uint64_t offset, std::size_t n, std::string& out) const;

 private:
  struct File;
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<File> file_;
  std::string name_;
  std::uint64_t size_ = 0;
};

// An unnamed file for scratch data, removed by the kernel when closed or
// when the process ends in any way. Fails with the system's reason.
Result<int> OpenScratchFile();

}  // namespace pn::commands::pushservicev1::bulk
