// The program's side of the platform: its command line and its standard streams, as UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments after its name, as UTF-8. POSIX systems pass them as bytes, which are
// taken as they are; on Win32 they are read from the UTF-16 command line, so that any name a
// user can type arrives intact (argv would hold them in the ANSI code page).
std::vector<std::string> Arguments(int argc, char** argv);

// Makes standard output and standard error carry the program's bytes unchanged: on Win32 without
// the line-break translation of text mode, and a console shows them as UTF-8. Nothing to do on
// POSIX systems.
void UseUtf8StandardStreams();

// Makes a write to a pipe whose reader has gone, or past the file size limit, fail with the
// system's reason (EPIPE, EFBIG) instead of ending the program with a signal, so that the program
// can say what happened and clean up. Nothing to do on Win32, where such writes only fail.
void ReportFailedWritesAsErrors();

}  // namespace platform
