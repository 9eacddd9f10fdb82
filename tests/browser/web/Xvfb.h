#pragma once

// An X server without a screen (Xvfb) of the program's own, for drawing web pages where there is
// no display: it goes with the program however the program ends.

namespace xvfb {

// Starts Xvfb on a free display (1600x1200, 24 bits); the display's number, or -1.
int start();
void stop();
// Points Qt (and its web engine) at the display, drawing with the software renderer.
void useDisplay(int display);

} // namespace xvfb
