#pragma once

// The sidebar screen of the screenshots: a sample app model (servers in several states, with
// chats, terminals, Files views, forwards and notices) shown in the sidebar, beside the schedule
// rows of a few sample schedules.

#include "forwards/SavedForward.h"

#include <QList>

#include <memory>

class AppModel;
class QQmlEngine;
class QQuickWindow;

namespace testing_support {
class FakeTunnelSystem;
class FakeHelperInstall;
}

namespace SidebarScreen {
// The sample's stand-in for the VPN's system side.
extern testing_support::FakeTunnelSystem *sampleTunnel;
extern testing_support::FakeHelperInstall *sampleInstall;
// Saves a server's sample forwards and starts them on stand-ins for its session: a web port that
// runs, one that runs on another port than its own, a proxy that is off and a shared port that
// waits for its server.
QList<SavedForward> addForwards(AppModel &app, const QUuid &serverID);
// The sample model, made in the current app home (a temporary folder).
std::unique_ptr<AppModel> makeSample();
// The window showing the model's sidebar; null (and the reason on standard error) when it cannot
// be made.
QQuickWindow *makeWindow(QQmlEngine &engine, AppModel &model);
// The tunnel's privacy sheet for a server whose notice waits.
QQuickWindow *makePrivacyWindow(QQmlEngine &engine, AppModel &model, const QUuid &serverID);
// The VPN views of two servers: a sidebar VPN row each, then each server page's VPN section.
QQuickWindow *makeVPNWindow(QQmlEngine &engine, AppModel &model, const QUuid &first, const QUuid &second);
// The page of the forward the model has selected.
QQuickWindow *makeForwardPageWindow(QQmlEngine &engine, AppModel &model);
// The whole sidebar column (top bar, search, list or empty state) over the model.
QQuickWindow *makeFrameWindow(QQmlEngine &engine, AppModel &model);
} // namespace SidebarScreen
