#pragma once

// The main window's and the chat windows' screens, each in every look.

class AppScreenKit;
class Shooter;

namespace MainWindowScreens {
void run(AppScreenKit &kit, Shooter &shooter);
}
