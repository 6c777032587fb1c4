/*
 * The terminal implementation of UI: each question builds a Prompt over the stored input and
 * output streams and resolves it into a typed answer, while Say, Error, Warn, Ok and Failed write
 * lines and flush. Messages are filled through Sprintf when arguments are given, and where outside
 * text may appear it passes through EscapeControls before reaching the terminal. The streams are
 * borrowed, so the caller keeps them alive for as long as the UI is used.
 */
#include "terminal/ui.h"

#include <iostream>

#include "base/control_escape.h"
#include "i18n/i18n.h"

namespace pn::terminal {

std::ostream& Output() { return std::cout; }
std::ostream& ErrOutput() { return std::cerr; }

// The answer is seeded empty, so a prompt resolved without input yields an empty string; NoLoop
// means the question is asked only once.
pn::Result<std::string> TerminalUI::Ask(std::string_view tmpl, const FormatArgs& args) {
  std::string answer;
  auto prompt = Prompt(Sprintf(tmpl, args), {.HideDefault = true, .NoLoop = true});
  PN_CHECK(prompt->Resolve(&answer));
  return answer;
}

pn::Result<std::string> TerminalUI::AskForPassword(std::string_view tmpl, const FormatArgs& args) {
  std::string answer;
  auto prompt = Prompt(Sprintf(tmpl, args), {.HideInput = true, .HideDefault = true, .NoLoop = true});
  PN_CHECK(prompt->Resolve(&answer));
  return answer;
}

std::unique_ptr<terminal::Prompt> TerminalUI::ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                                            PromptOptions options) {
  return std::make_unique<terminal::Prompt>(std::move(message), std::move(choices), std::move(options), *in_, *out_);
}

// Seeding the answer with `def` is what gives Confirm its false default and ConfirmWithDefault its
// chosen one.
pn::Result<bool> TerminalUI::AskBool(bool def, std::string_view tmpl, const FormatArgs& args) {
  bool answer = def;
  auto prompt = Prompt(Sprintf(tmpl, args), {.HideDefault = true, .NoLoop = true});
  PN_CHECK(prompt->Resolve(&answer));
  return answer;
}

pn::Result<bool> TerminalUI::Confirm(std::string_view tmpl, const FormatArgs& args) {
  return AskBool(false, tmpl, args);
}

pn::Result<bool> TerminalUI::ConfirmWithDefault(bool def, std::string_view tmpl, const FormatArgs& args) {
  return AskBool(def, tmpl, args);
}

// The reason of a failure and warnings carry outside text (a server's
// message, a file name, a typed word): shown escaped, never as terminal
// commands. Nothing in them is coloured by the program.
void TerminalUI::Failed(std::string_view tmpl, const FormatArgs& args) {
  *err_out_ << FailureColor(i18n::SdkTr("FAILED")) << '\n';
  *err_out_ << EscapeControls(args.empty() ? std::string(tmpl) : Sprintf(tmpl, args)) << '\n';
  *err_out_ << '\n' << std::flush;
}

// Unlike Failed, the success mark goes to the output stream, not the error stream.
void TerminalUI::Ok() { *out_ << SuccessColor(i18n::SdkTr("OK")) << '\n' << std::flush; }

// The empty choice list is what separates a single-value prompt from ChoicesPrompt; both read and
// write the UI's streams.
std::unique_ptr<terminal::Prompt> TerminalUI::Prompt(std::string message, PromptOptions options) {
  return std::make_unique<terminal::Prompt>(std::move(message), std::vector<std::string>{}, std::move(options), *in_,
                                            *out_);
}

namespace {
// With arguments the template is filled; without, the text stays literal
// (and escaped: a literal text may be outside text). Arguments are the
// caller's to escape, as they may hold the program's own colours.
void WriteLine(std::ostream& out, std::string_view tmpl, const FormatArgs& args) {
  // The line break is appended to the template before filling, so the text and its line break come
  // from the same Sprintf call.
  if (args.empty())
    out << EscapeControls(tmpl) << '\n';
  else
    out << Sprintf(std::string(tmpl) + "\n", args);
  // Flushing after every line makes each line appear at once rather than waiting in the stream's
  // buffer.
  out.flush();
}
}  // namespace

void TerminalUI::Say(std::string_view tmpl, const FormatArgs& args) { WriteLine(*out_, tmpl, args); }

void TerminalUI::Error(std::string_view tmpl, const FormatArgs& args) { WriteLine(*err_out_, tmpl, args); }

pn::Result<int> TerminalUI::SelectOne(const std::vector<std::string>& choices, std::string_view tmpl,
                                      const FormatArgs& args) {
  std::string answer;
  auto prompt = ChoicesPrompt(Sprintf(tmpl, args), choices, {.HideDefault = true});
  PN_CHECK(prompt->Resolve(&answer));
  // A linear scan where the first match wins when choices repeat, e.g. choices {"a","b","a"} and
  // answer "a" give 0; an answer that matches nothing falls through to -1.
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == answer) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<terminal::Table> TerminalUI::Table(std::vector<std::string> headers) {
  return NewTable(*out_, std::move(headers));
}

// Escaping happens after filling and before colouring, so control bytes in the arguments are
// neutralised while the warning colour itself still reaches the terminal.
void TerminalUI::Warn(std::string_view tmpl, const FormatArgs& args) {
  *out_ << WarningColor(EscapeControls(Sprintf(tmpl, args))) << '\n' << std::flush;
}

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& err_out) {
  return std::make_unique<TerminalUI>(in, out, err_out);
}

std::unique_ptr<UI> NewStdUI() { return NewUI(std::cin, Output(), ErrOutput()); }

}  // namespace pn::terminal
