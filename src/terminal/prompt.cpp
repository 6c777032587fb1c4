/*
 * Runs the prompt dialogue. Resolve picks ResolveSingle or ResolveChoice depending on whether
 * choices were given. Both build the prompt line once, then loop over ReadAnswer until an answer
 * is accepted, NoLoop is set or reading fails. ReadAnswer holds all terminal handling (escaping,
 * hidden input, echo for transcripts), while conversion and validation are left to the destination
 * helpers. The error accessors return function-local statics so that IsError can recognise them by
 * the identity of their InputError detail.
 */
#include "terminal/prompt.h"

#include <iostream>

#include "base/control_escape.h"
#include "i18n/i18n.h"
#include "terminal/colors.h"
#include "terminal/console.h"
#include "terminal/destination.h"

namespace pn::terminal {
namespace {

// The prompt errors carry a detail whose address identifies them.
struct InputError : pn::ErrorDetail {};

pn::Error MakeInputError(const char* text) { return pn::Error::With(text, InputError{}); }

std::string WithMessage(const std::string& message, const pn::Error& err) {
  return message + " (" + err.message() + ")";
}

}  // namespace

// Built once on the first call; every caller receives the same object.
const pn::Error& ErrInputEmpty() {
  static const pn::Error e = MakeInputError("input is empty");
  return e;
}
const pn::Error& ErrInputNotNumber() {
  static const pn::Error e = MakeInputError("input is not a number");
  return e;
}
const pn::Error& ErrInputNotFloatNumber() {
  static const pn::Error e = MakeInputError("input is not a floating point number");
  return e;
}
const pn::Error& ErrInputNotBool() {
  static const pn::Error e = MakeInputError("input must be 'y', 'n', 'yes' or 'no'");
  return e;
}
const pn::Error& ErrInputOutOfRange() {
  static const pn::Error e = MakeInputError("input is out of range");
  return e;
}

bool IsError(const pn::Error& err, const pn::Error& target) {
  // Errors without an InputError detail, such as a validator's own error, yield null and never
  // match.
  const auto* a = err.As<InputError>();
  return a != nullptr && a == target.As<InputError>();
}

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, std::istream& reader,
               std::ostream& writer)
    : message_(std::move(message)),
      choices_(std::move(choices)),
      options_(std::move(options)),
      reader_(&reader),
      writer_(&writer) {}

pn::Status Prompt::Resolve(Destination destination) {
  return choices_.empty() ? ResolveSingle(destination) : ResolveChoice(destination);
}

pn::Result<std::string> Prompt::ReadAnswer(const std::string& line) {
  // The message, the choices and the default may come from outside (a
  // server's names, a file): shown escaped, never as terminal commands.
  *writer_ << EscapeControls(line) << PromptColor(">") << ' ' << std::flush;
  const int fd = InputFd(*reader_);
  const bool console = IsTerminal(fd);
  // Echo is turned off only on a real terminal; with HideInput on other input, the line is read
  // normally and still not written back.
  pn::Result<std::string> answer = options_.HideInput && console ? ReadHiddenLine(fd) : ReadLine(*reader_);
  if (!answer) return pn::Fail(i18n::SdkTr("Could not read from input: ") + answer.error().message());
  // With echo off the user's Enter is not shown, so a newline ends the prompt line here; on a
  // terminal without hiding, the terminal itself has already echoed the line.
  if (options_.HideInput)
    *writer_ << '\n';
  else if (!console)
    *writer_ << EscapeControls(*answer) << '\n';  // so that a transcript shows the answer
  writer_->flush();
  return answer;
}

pn::Status Prompt::ResolveSingle(Destination destination) {
  if (auto bad = CheckDestination(destination)) return pn::Fail(WithMessage(message_, *bad));
  std::string line = message_;
  if (!options_.HideDefault) {
    if (IsBool(destination))
      line += options_.Required ? " [y/n]" : (BoolValue(destination) ? " [Y/n]" : " [y/N]");
    else if (!options_.Required)
      line += " (" + CurrentText(destination) + ")";
  }
  while (true) {
    PN_TRY(std::string answer, ReadAnswer(line));
    pn::Status status;
    // An empty answer to an optional prompt keeps the status successful and skips Store, so the
    // variable keeps its current value.
    if (answer.empty()) {
      if (options_.Required) status = pn::Fail(ErrInputEmpty());
    } else if (options_.ValidateFunc) {
      // The validator sees only non-empty answers and runs before conversion; if it fails, Store
      // is not called.
      status = options_.ValidateFunc(answer);
    }
    if (status && !answer.empty()) status = Store(destination, answer);
    if (status) return status;
    if (options_.NoLoop) return status;
    const pn::Error& err = status.error();
    std::string hint = err.message();
    // Out-of-range and validator errors have no hint of their own, so their message is shown as
    // is.
    if (IsError(err, ErrInputEmpty()))
      hint = i18n::SdkTr("Please enter value.");
    else if (IsError(err, ErrInputNotNumber()))
      hint = i18n::SdkTr("Please enter a valid number.");
    else if (IsError(err, ErrInputNotFloatNumber()))
      hint = i18n::SdkTr("Please enter a valid floating number.");
    else if (IsError(err, ErrInputNotBool()))
      hint = i18n::SdkTr("Please enter 'y', 'n', 'yes' or 'no'.");
    *writer_ << FailureColor(EscapeControls(hint)) << '\n';
  }
}

pn::Status Prompt::ResolveChoice(Destination destination) {
  auto* text = std::get_if<std::string*>(&destination);
  if (text == nullptr)
    return pn::Fail(message_ + " (unsupported destination type: " + DestinationTypeName(destination) + ")");
  if (*text == nullptr) return pn::Fail(WithMessage(message_, pn::Error("invalid destination: nil")));
  std::string line = message_;
  for (std::size_t i = 0; i < choices_.size(); ++i) line += "\n" + std::to_string(i + 1) + ". " + choices_[i];
  line += i18n::SdkTr("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    std::string position;
    for (std::size_t i = 0; i < choices_.size(); ++i)
      if (choices_[i] == **text) position = std::to_string(i + 1);
    line += " (" + position + ")";
  }
  while (true) {
    PN_TRY(std::string answer, ReadAnswer(line));
    pn::Status status;
    if (answer.empty()) {
      if (options_.Required) status = pn::Fail(ErrInputEmpty());
    } else {
      // Answers are one-based: with choices {"a","b"}, "2" stores "b", while "0", "3" and "x"
      // fail.
      auto n = ParseSigned(answer);
      if (!n)
        status = pn::Fail(ErrInputNotNumber());
      else if (*n < 1 || *n > static_cast<long long>(choices_.size()))
        status = pn::Fail(ErrInputOutOfRange());
      else
        **text = choices_[*n - 1];
    }
    // Every failure gets the same range hint, whatever its cause.
    if (status || options_.NoLoop) return status;
    *writer_ << FailureColor(
                    i18n::SdkTr("Please enter a number between 1 to {{.Count}}.", {{"Count", choices_.size()}}))
             << '\n';
  }
}

std::unique_ptr<Prompt> NewPrompt(std::string message, PromptOptions options) {
  return std::make_unique<Prompt>(std::move(message), std::vector<std::string>{}, std::move(options), std::cin,
                                  std::cout);
}

std::unique_ptr<Prompt> NewChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options) {
  return std::make_unique<Prompt>(std::move(message), std::move(choices), std::move(options), std::cin, std::cout);
}

}  // namespace pn::terminal
