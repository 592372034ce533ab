// zyengine: the stand-in database engine. The command line is parsed and dispatched
// from the table of commands (command_table.cpp, cli_args.h).
#include "cli_args.h"

int main(int argc, char **argv) { return zy::RunCommandLine(argc, argv); }
