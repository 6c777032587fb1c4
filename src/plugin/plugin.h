#pragma once
namespace pn::plugin {
// The program: builds the command tree and starts the plug-in.
int Main(int argc, char** argv);
}  // namespace pn::plugin
