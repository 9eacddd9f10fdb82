#pragma once

// The Settings window's screens and the usage window's, each in every look.

class AppScreenKit;
class Shooter;

namespace SettingsScreens {
void run(AppScreenKit &kit, Shooter &shooter);
}
