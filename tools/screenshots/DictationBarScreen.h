#pragma once

// The composer's dictation bar while it records a few seconds of speech, and while it
// transcribes.

#include "Shooter.h"

namespace DictationBarScreen {
// `grab` saves the window in every look under a name. The recorder and recogniser are stand-ins
// on a manual clock, so the pictures are the same on every run. The number of failures.
int render(const Grab &grab);
}
