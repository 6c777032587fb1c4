#include "plugin/plugin.h"

namespace pn::plugin {
int Main(int, char**) { return 0; }
}  // namespace pn::plugin
