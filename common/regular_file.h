// Whether a name that is to be read names a regular file, found out without
// waiting: opening a pipe or a device for reading may block for ever (a
// pipe waits for a writer), so such names are refused before anyone reads.
#pragma once

#include <string>

// "it is a folder" or "it is not a regular file (a pipe, a device or a
// socket)", in the words of a refusal; "" for a regular file, and for a name
// that cannot be opened at all, whose reader then says why.
std::string RegularFileProblem(const std::string& path);
