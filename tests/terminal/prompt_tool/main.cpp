// Asks one question through the standard terminal UI and prints the answer.
//   pn_prompt_tool choice     a required choice between alpha and beta
//   pn_prompt_tool password   hidden input
//   pn_prompt_tool colors     a failure line and a table, coloured or not
#include <iostream>
#include <string>

#include "terminal/ui.h"

int main(int argc, char** argv) {
  using namespace pn::terminal;
  const std::string mode = argc > 1 ? argv[1] : "";
  auto ui = NewStdUI();
  if (mode == "choice") {
    std::string chosen;
    auto prompt =
        ui->ChoicesPrompt("Select a push instance:", {"alpha", "beta"}, {.Required = true, .HideDefault = true});
    if (auto status = prompt->Resolve(&chosen); !status) {
      ui->Failed(status.error().message());
      return 1;
    }
    ui->Say("chosen: %s", {chosen});
  } else if (mode == "password") {
    auto secret = ui->AskForPassword("Password");
    if (!secret) {
      ui->Failed(secret.error().message());
      return 1;
    }
    ui->Say("length: %d", {secret->size()});
  } else if (mode == "colors") {
    ui->Failed("boom");
    auto table = ui->Table({"Name", "Value"});
    table->Add({"a", "b"});
    table->Print();
  } else {
    std::cerr << "usage: pn_prompt_tool choice|password|colors\n";
    return 2;
  }
  return 0;
}
