#pragma once
// A Utils over string streams, with colours off unless a test turns them on.
#include <memory>
#include <sstream>
#include <string>

#include "output/utilities.h"
#include "terminal/colors.h"
#include "terminal/ui.h"

namespace pn::output::testing {

struct Capture {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<Utils> utils;

  explicit Capture(bool colors = false) {
    terminal::SetColorsEnabled(colors);
    utils = std::make_unique<Utils>(terminal::NewUI(in, out, err));
  }
  ~Capture() { terminal::SetColorsEnabled(false); }
};

}  // namespace pn::output::testing
