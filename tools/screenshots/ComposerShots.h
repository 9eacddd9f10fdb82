#pragma once

// The composer's screens, each in every look.

class Shooter;

namespace ComposerShots {
void run(Shooter &shooter);
}
