#pragma once

// The sidebar's screens, each in every look.

class Shooter;

namespace SidebarShots {
void run(Shooter &shooter);
}
