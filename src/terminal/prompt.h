#pragma once
// Prompts: ask the user for one value (text, number, yes/no) or for a choice
// from a numbered list, and store the answer in the caller's variable, whose
// current value is the default. Invalid answers are asked again with a hint
// unless NoLoop is set.
#include <any>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace pn::terminal {

// Checks a non-empty answer of a single-value prompt before conversion.
using ValidateFunc = std::function<pn::Status(std::string_view answer)>;

struct PromptOptions {
  bool Required = false;                           // an empty answer is not accepted
  bool HideInput = false;                          // the answer is not echoed (secrets)
  bool HideDefault = false;                        // the current value is not shown in the prompt line
  bool NoLoop = false;                             // an invalid answer returns its error instead of asking again
  ::pn::terminal::ValidateFunc ValidateFunc = {};  // may be empty
};

// Where an answer is stored. A std::any must hold one of the other kinds
// (a new value of that kind replaces it).
using Destination =
    std::variant<bool*, signed char*, short*, int*, long*, long long*, unsigned char*, unsigned short*, unsigned int*,
                 unsigned long*, unsigned long long*, float*, double*, std::string*, std::any*>;

// The prompt's error values, compared with IsError.
const pn::Error& ErrInputEmpty();           // "input is empty"
const pn::Error& ErrInputNotNumber();       // "input is not a number"
const pn::Error& ErrInputNotFloatNumber();  // "input is not a floating point number"
const pn::Error& ErrInputNotBool();         // "input must be 'y', 'n', 'yes' or 'no'"
const pn::Error& ErrInputOutOfRange();      // "input is out of range"
// True when `err` is the very error value `target` (or a copy of it).
bool IsError(const pn::Error& err, const pn::Error& target);

class Prompt {
 public:
  // `reader` and `writer` must outlive the prompt. Input that is std::cin
  // (or an FdInputStream) is read straight from its file descriptor so that
  // a terminal can be detected and hidden input read with echo off.
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, std::istream& reader,
         std::ostream& writer);

  // Asks and stores the answer. A prompt with choices asks for a choice.
  pn::Status Resolve(Destination destination);

  const std::string& message() const { return message_; }
  const std::vector<std::string>& choices() const { return choices_; }
  const PromptOptions& options() const { return options_; }

 private:
  pn::Status ResolveSingle(Destination destination);
  pn::Status ResolveChoice(Destination destination);
  pn::Result<std::string> ReadAnswer(const std::string& line);

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
  std::istream* reader_;
  std::ostream* writer_;
};

// Single-value and choice prompts over standard input and output.
std::unique_ptr<Prompt> NewPrompt(std::string message, PromptOptions options = {});
std::unique_ptr<Prompt> NewChoicesPrompt(std::string message, std::vector<std::string> choices,
                                         PromptOptions options = {});

// An input stream over a file descriptor that prompts recognise, so that a
// terminal other than standard input can be detected. Does not own the fd.
class FdInputStream : public std::istream {
 public:
  explicit FdInputStream(int fd);
  ~FdInputStream() override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace pn::terminal
