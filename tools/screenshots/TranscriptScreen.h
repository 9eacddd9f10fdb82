#pragma once

// The transcript's screen, in every look.

class Shooter;

namespace TranscriptScreen {
void run(Shooter &shooter);
}
