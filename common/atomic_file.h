// Files written whole or not at all: a reader never sees half a chart, and a
// failed write leaves the earlier file as it was.
#pragma once

#include <string>
#include <string_view>

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. An existing `path` that is not a regular file (a
// pipe, a device) is written in place instead. Returns "" on success, else
// "<path>: <the system's reason>"; on failure the temporary file is removed.
std::string WriteFileAtomically(const std::string& path, std::string_view data);
