// Whether a name that is to be read names a regular file, found out without
// waiting: opening a pipe or a device for reading may block for ever (a
// pipe waits for a writer), so such names are refused before anyone reads.
#pragma once

#include <string>

#include "common/outcome.h"

// Refuses a folder ("it is a folder") and a pipe, a device or a socket ("it
// is not a regular file (a pipe, a device or a socket)"), in the words of a
// refusal. A name that cannot be opened at all passes, and its reader then
// says why.
Outcome<> CheckRegularFile(const std::string& path);
