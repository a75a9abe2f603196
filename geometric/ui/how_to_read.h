// Help > How to Read This Chart of Dunmere: a short page for each display
// (what is drawn, how it is computed, how to read the band), and one for the
// empty window.
#pragma once

#include <string>

// The page for a display mode of CDunmereDoc (0 none, 1 sample, 2 P-levels,
// 3 Power, 4 Time); paragraphs are separated by a blank line.
std::string DunmereHowToRead(int mode);
