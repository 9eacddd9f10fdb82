#pragma once

// The chat actions' screens, each in every look.

#include "servers/Server.h"

#include <QList>

class AppModel;
class QQmlEngine;
class Shooter;

namespace ActionScreens {
void run(Shooter &shooter, AppModel &app, const QList<Server> &servers, QQmlEngine &engine);
}
