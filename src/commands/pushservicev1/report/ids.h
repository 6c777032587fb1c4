#pragma once
// The message IDs a report is about, in input order, each once. They lie in
// one block of text with an end offset each and a table of positions for
// the duplicate check: about 12 bytes per ID beyond its characters, so that
// a million IDs fit in a few tens of MiB.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::commands::pushservicev1::report {

inline constexpr std::size_t kMaxIdLength = 64;
// Far beyond a campaign's size, and within the 32-bit offsets of IdList.
inline constexpr std::size_t kMaxIds = 10'000'000;

// 1 to 64 letters, digits, "-" or "_".
bool IsMessageId(std::string_view text);

class IdList {
 public:
  // Adds the ID unless it is there already; false when it was. Past
  // kMaxIds, fails.
  Result<bool> Add(std::string_view id);
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(begin, ends_[i] - begin);
  }

 private:
  void Grow();
  std::size_t Find(std::string_view id, std::size_t hash) const;  // the slot holding it, or the empty one
  std::string chars_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> slots_;  // open addressing: index + 1, 0 empty
};

// Pulls bytes from a descriptor (or a text) in bounded pieces, counting
// lines, so that a file of any size is read with a small buffer.
class ByteSource {
 public:
  explicit ByteSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  explicit ByteSource(std::string_view text, std::string name) : fd_(-1), name_(std::move(name)), buf_(text) {}
  // The next byte, or -1 at the end; a read failure is kept in error().
  int Peek();
  int Get();
  std::size_t line() const { return line_; }
  const std::string& name() const { return name_; }
  const std::optional<Error>& error() const { return error_; }

 private:
  bool Fill();
  int fd_;
  std::string name_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::optional<Error> error_;
};

// The IDs of a file or standard input: one ID per line, a JSON list of IDs,
// or the JSON answers of the send commands (a list of them, one object, or
// one object per line). Bad input fails naming its line.
Status ParseIds(ByteSource& in, IdList& ids);

// The IDs of --ids: "@-" standard input, "@FILE" a file, else a comma list.
// Everything is checked before anything is sent.
Result<IdList> ReadIds(std::string_view value);

}  // namespace pn::commands::pushservicev1::report
