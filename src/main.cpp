// Entry point: builds the command tree, then hands the arguments after the
// program name to the plug-in start routine.
#include "plugin/plugin.h"

int main(int argc, char** argv) { return pn::plugin::Main(argc, argv); }
