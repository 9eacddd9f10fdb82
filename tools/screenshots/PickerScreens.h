#pragma once

// The folder picker's and a draft's screens, each in every look.

#include "servers/Server.h"

#include <QList>

class AppModel;
class QQmlEngine;
class Shooter;

namespace PickerScreens {
void run(Shooter &shooter, AppModel &app, const QList<Server> &servers, QQmlEngine &engine);
}
