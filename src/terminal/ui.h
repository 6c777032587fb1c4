#pragma once
// The terminal UI: every user-facing line of the program goes through it.
// Texts with template arguments are printf-style templates (format.h);
// without arguments they are printed literally (except by Warn).
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "terminal/colors.h"
#include "terminal/format.h"
#include "terminal/prompt.h"
#include "terminal/table.h"

namespace pn::terminal {

// Standard output and standard error as the UI writes them. On this platform
// terminals interpret colour sequences themselves, so bytes pass unchanged.
std::ostream& Output();
std::ostream& ErrOutput();

class UI {
 public:
  virtual ~UI() = default;

  // Asks for one text value (not required, input shown, no default shown,
  // asked once). The answer starts empty.
  virtual pn::Result<std::string> Ask(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // As Ask, with the input hidden.
  virtual pn::Result<std::string> AskForPassword(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // A choice prompt over the UI's streams; it does not ask yet.
  virtual std::unique_ptr<terminal::Prompt> ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                                          PromptOptions options = {}) = 0;
  // A yes/no question, the answer starting as false.
  virtual pn::Result<bool> Confirm(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // A yes/no question, the answer starting as `def`.
  virtual pn::Result<bool> ConfirmWithDefault(bool def, std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // "FAILED" in the failure colour, the message (as Say), an empty line; all
  // to the error stream.
  virtual void Failed(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // "OK" in the success colour.
  virtual void Ok() = 0;
  // A single-value prompt over the UI's streams; it does not ask yet.
  virtual std::unique_ptr<terminal::Prompt> Prompt(std::string message, PromptOptions options = {}) = 0;
  // The text and a line break: filled when `args` is not empty, else literal.
  virtual void Say(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // Asks for a choice; the position of the first choice equal to the answer,
  // -1 when none is equal or on error.
  virtual pn::Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view tmpl,
                                    const FormatArgs& args = {}) = 0;
  // A table writing to the UI's output.
  virtual std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) = 0;
  // The template, always filled, in the warning colour, and a line break.
  virtual void Warn(std::string_view tmpl, const FormatArgs& args = {}) = 0;
  // The UI's output stream.
  virtual std::ostream& Writer() = 0;
  // The UI's error stream.
  virtual std::ostream& ErrWriter() = 0;
};

// The one implementation of UI; it owns none of its streams.
class TerminalUI : public UI {
 public:
  TerminalUI(std::istream& in, std::ostream& out, std::ostream& err_out) : in_(&in), out_(&out), err_out_(&err_out) {}

  pn::Result<std::string> Ask(std::string_view tmpl, const FormatArgs& args = {}) override;
  pn::Result<std::string> AskForPassword(std::string_view tmpl, const FormatArgs& args = {}) override;
  std::unique_ptr<terminal::Prompt> ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                                  PromptOptions options = {}) override;
  pn::Result<bool> Confirm(std::string_view tmpl, const FormatArgs& args = {}) override;
  pn::Result<bool> ConfirmWithDefault(bool def, std::string_view tmpl, const FormatArgs& args = {}) override;
  void Failed(std::string_view tmpl, const FormatArgs& args = {}) override;
  void Ok() override;
  std::unique_ptr<terminal::Prompt> Prompt(std::string message, PromptOptions options = {}) override;
  void Say(std::string_view tmpl, const FormatArgs& args = {}) override;
  pn::Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view tmpl,
                            const FormatArgs& args = {}) override;
  std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) override;
  void Warn(std::string_view tmpl, const FormatArgs& args = {}) override;
  std::ostream& Writer() override { return *out_; }
  std::ostream& ErrWriter() override { return *err_out_; }

  // As Say, to the error stream.
  void Error(std::string_view tmpl, const FormatArgs& args = {});

 private:
  pn::Result<bool> AskBool(bool def, std::string_view tmpl, const FormatArgs& args);

  std::istream* in_;
  std::ostream* out_;
  std::ostream* err_out_;
};

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& err_out);
// NewUI over standard input, Output() and ErrOutput().
std::unique_ptr<UI> NewStdUI();

}  // namespace pn::terminal
