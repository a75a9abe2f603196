// Help > How to Read This Chart of Quillet0.2b: a short page for each display
// (what is drawn, how it is computed, how to read the band), and one for the
// empty window.
#pragma once

#include <string>

// The page for a display mode of CQuillet02bDoc (-1 none, 0 sample test,
// 1 P-Levels, 2 speed test); paragraphs are separated by a blank line.
std::string QuilletHowToRead(int mode);
