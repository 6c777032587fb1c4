#pragma once
// Runs a program on a fresh pseudo-terminal, as a person at a terminal would:
// its standard streams are the terminal, and it leads its own session so that
// Ctrl-C on the terminal interrupts it. Every wait is bounded.
#include <sys/types.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pn::testing {

class PtySession {
 public:
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env = {});  // nullopt: unset
  ~PtySession();                                                                  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until the screen text so far contains `text`; false on time-out.
  bool WaitFor(const std::string& text, int timeout_ms = 10000);
  // Types `keys` on the terminal.
  void Type(const std::string& keys);
  // Sends `signal` to the program.
  void Signal(int signal);
  // Waits for the program to end and returns its exit status (128+signal),
  // or -1 on time-out. Reads what remains on the screen meanwhile.
  int Wait(int timeout_ms = 10000);
  // Everything the program wrote to the terminal so far.
  const std::string& screen() const { return screen_; }
  // The terminal's current mode, read from the program's side.
  termios Mode() const;

 private:
  // Reads what the program wrote within `timeout_ms`; false when nothing.
  bool ReadAvailable(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string screen_;
};

}  // namespace pn::testing
