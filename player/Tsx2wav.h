#pragma once

#include <string>
#include <vector>

// tsx2wav: plays a TSX or TZX tape image into a WAV recording. Takes the arguments after the
// program's name, prints its report, warnings or error line on standard output and returns the exit
// code (0 when the WAV file was written, 1 otherwise); it never ends the process itself.
int runTsx2wav(const std::vector<std::string>& args);
