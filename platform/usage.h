// --help and --version, the same on every program of the system.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#pragma once

// Whether the arguments ask for help or the version: with anywhere (the tools) any
// argument "--help" or "--version", otherwise (veldran, whose arguments are file
// bindings) only a sole argument. -1 when they do not; otherwise help (the usage,
// options and exit codes) or "NAME (VELDRAN) VERSION" has been written to standard
// output, and the status to end with: 0, or 2 when standard output failed.
int usage(int argc, char** argv, const char* name, const char* help, bool anywhere = true);
