#pragma once

// Gives the starting-grid estimate what it measures on this desktop: the cell of the monospaced
// font at a size, and the content size of the key window (else the first visible window).

namespace TerminalMeasures {
void install();
} // namespace TerminalMeasures
