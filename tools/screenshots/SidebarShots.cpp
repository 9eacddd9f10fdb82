// The sidebar's screens over its sample model: the list, its search, the VPN through a server
// with its views and sheets, the rows' and a server's menus, and the empty column.

#include "SidebarShots.h"

#include "AppScreenKit.h"
#include "Shooter.h"
#include "SidebarScreen.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "app/model/VantleApp.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarRow.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeTunnel.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace SidebarShots {

// Takes the shots in one fixed sequence over two models, the sample and then an empty one. A
// window or menu that cannot be made is noted with shooter.fail() and the run goes on, so one miss
// does not cost the shots that do not depend on it. Steps share the first model, so what one step
// sets (search text, VPN choice, selection, requested sheet) is put back before the next relies on
// it.
void run(Shooter &shooter)
{
    {
        // The sidebar over a sample model of servers in several states.
        const std::unique_ptr<AppModel> model = SidebarScreen::makeSample();
        // Declared after the model and before the windows: locals are destroyed in reverse, so the
        // windows go first, then the engine, then the model they show.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine is given its model before a window is built on it, so the QML finds the app
        // when it is first created.
        EngineApp::set(engine, model.get());
        std::unique_ptr<QQuickWindow> window(SidebarScreen::makeWindow(engine, *model));
        if (!window) {
            shooter.fail();
        } else {
            window->show();
            // The last argument is a wait in milliseconds before the shot; the menus further down
            // ask for more, to get past their opening.
            shooter.shoot(window.get(), QStringLiteral("sidebar"), 150);
            // Searching: servers and chats that match, the rest gone.
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList")))
                list->setProperty("search", QStringLiteral("fix"));
            shooter.shoot(window.get(), QStringLiteral("sidebar-search"), 150);
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList")))
                list->setProperty("search", QString());
            // The VPN on through the first server, with its traffic.
            {
                // Marks the privacy notice as already seen, so that choosing the VPN below goes
                // ahead without asking. The key is removed again later, where the sheet itself is
                // wanted.
                Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
                // A copy, as it is used long after this line while the model keeps changing
                // underneath.
                const Server routed = model->store().servers().first();
                TunnelReport report;
                report.running = report.routed = true;
                report.openConnections = 3;
                report.bytesOut = 184320;
                report.bytesIn = 2411724;
                // Gives the same report for whatever message is sent, so the traffic figures stay
                // put from shot to shot. Traced in binary units, 184320 bytes out is 180 KiB and
                // 2411724 bytes in is about 2.3 MiB.
                SidebarScreen::sampleTunnel->fake.answer = [report](const TunnelMessage &) { return std::optional(report); };
                model->tunnelChoices().setChoice(TunnelPlan::Mode::everything, routed);
                settle(100);
                // The choice is made first and given time to settle; the fake system reports the
                // connection only then, since nothing real will bring it up.
                SidebarScreen::sampleTunnel->fake.setStatus(TunnelConnection::connected);
                // The sample's first local forward served inside the VPN too.
                const auto locals = model->forwards().forwards();
                // The search runs over the local list, so both iterators belong to the same
                // container; calling forwards() twice could compare iterators of two different
                // copies.
                const auto local = std::find_if(locals.begin(), locals.end(),
                                                [](const SavedForward &f) { return TunnelChoices::canServe(f); });
                const SavedForward served = local != locals.end() ? *local : SavedForward{};
                // The task takes its own copy of the forward but refers to the model, which
                // outlives it here. The settle that follows runs the event loop so the task can
                // get its work done before the shot.
                startTask("serving a sample forward",
                          [&model, served](TaskHandle) { return model->tunnelChoices().serve(served, true); });
                settle(100);
                shooter.shoot(window.get(), QStringLiteral("sidebar-vpn"), 150);
                // The VPN rows and the server pages' VPN sections, then the approval card.
                const Server other = model->store().servers().at(1);
                // Gives the second server a VPN row as well, though the tunnel runs through the
                // first one; hideRow below takes it back.
                model->tunnel().rememberRow(other.id);
                std::unique_ptr<QQuickWindow> vpnViews(SidebarScreen::makeVPNWindow(engine, *model, routed.id, other.id));
                if (!vpnViews) {
                    shooter.fail();
                } else {
                    vpnViews->show();
                    shooter.shoot(vpnViews.get(), QStringLiteral("vpn-views"), 150);
                    // The first server's overview tile with its menu open as a click opens it, and
                    // in it the "VPN" submenu as choosing its entry opens it.
                    const auto namedItem = [](QQuickItem *root, const QString &name) -> QQuickItem * {
                        QList<QQuickItem *> queue{root};
                        while (!queue.isEmpty()) {
                            QQuickItem *item = queue.takeFirst();
                            if (item->objectName() == name)
                                return item;
                            queue.append(item->childItems());
                        }
                        return nullptr;
                    };
                    if (QQuickItem *tile = namedItem(vpnViews->contentItem(), QStringLiteral("tile:") + routed.name)) {
                        // Emits the tile's own signal, so the menu opens along the path a real
                        // click takes; the wait lets it appear before its entries are looked at.
                        QMetaObject::invokeMethod(tile, "clicked");
                        settle(300);
                        QObject *menu = tile->findChild<QObject *>(QStringLiteral("tileMenu"));
                        // With no menu the count is 0, the loop is skipped and the null pointer is
                        // never called on.
                        const int count = menu ? menu->property("count").toInt() : 0;
                        for (int i = 0; i < count; ++i) {
                            QQuickItem *item = nullptr;
                            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                            // A plain entry has no submenu and gives null here, so just the entry
                            // whose submenu is titled "VPN" is triggered.
                            const auto *sub = item ? item->property("subMenu").value<QObject *>() : nullptr;
                            if (sub && sub->property("title").toString() == u"VPN")
                                QMetaObject::invokeMethod(item, "triggered");
                        }
                        shooter.shoot(vpnViews.get(), QStringLiteral("vpn-tile-menu"), 600);
                        if (menu)
                            QMetaObject::invokeMethod(menu, "close");
                        settle(300);
                    } else {
                        std::fprintf(stderr, "no overview tile in the VPN views\n");
                        shooter.fail();
                    }
                    // Makes the helper look missing before the settings are opened, which is what
                    // brings up the approval card. The direct tunnel is pointed at the second
                    // server, leaving the first one's choice alone.
                    SidebarScreen::sampleInstall->isInstalled = false;
                    model->directTunnel().setServerID(other.id);
                    model->directTunnel().openSettings();
                    shooter.shoot(vpnViews.get(), QStringLiteral("vpn-approval"), 150);
                    // Answers the pending install as if the user had dismissed the prompt; the
                    // next shot shows the card after that refusal.
                    SidebarScreen::sampleInstall->finish({HelperInstall::Outcome::Kind::dismissed, {}});
                    settle(50);
                    shooter.shoot(vpnViews.get(), QStringLiteral("vpn-approval-denied"), 150);
                    vpnViews->close();
                    // Puts the helper back as installed and opens the settings once more, so the
                    // approval state does not carry over into the shots that follow.
                    SidebarScreen::sampleInstall->isInstalled = true;
                    model->directTunnel().openSettings();
                    model->tunnel().hideRow(other.id);
                }
                // The served forward's page says where it is reached inside the VPN.
                model->setForwardSelection(ForwardSelection{served.serverID, served.id});
                if (std::unique_ptr<QQuickWindow> page(SidebarScreen::makeForwardPageWindow(engine, *model)); page) {
                    page->show();
                    shooter.shoot(page.get(), QStringLiteral("forward-page-vpn"), 150);
                    page->close();
                } else {
                    shooter.fail();
                }
                model->setForwardSelection(std::nullopt);
                // Undoes the serving while the tunnel is still up, then drops the choice, then
                // reports the disconnect, with a settle after each so the model follows the steps
                // in order.
                startTask("unserving a sample forward",
                          [&model, served](TaskHandle) { return model->tunnelChoices().serve(served, false); });
                settle(50);
                model->tunnelChoices().setChoice(std::nullopt, routed);
                settle(50);
                SidebarScreen::sampleTunnel->fake.setStatus(TunnelConnection::disconnected);
                Defaults::shared().remove(QStringLiteral("tunnel.privacyShown"));
                settle(50);
                // The sheet that asks first, as "Use as VPN" brings it.
                model->tunnelChoices().setChoice(TunnelPlan::Mode::everything, routed);
                std::unique_ptr<QQuickWindow> sheet(SidebarScreen::makePrivacyWindow(engine, *model, routed.id));
                if (!sheet) {
                    shooter.fail();
                } else {
                    sheet->show();
                    shooter.shoot(sheet.get(), QStringLiteral("tunnel-privacy-sheet"), 150);
                    sheet->close();
                }
                // Withdraws the request for the sheet, so it is not still pending for the windows
                // used next.
                model->setRequestedSheet(std::nullopt);
            }
            // A chat row's and a nested terminal row's menus, as their menu buttons open them.
            QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList"));
            if (list)
                list->setProperty("search", QString());
            settle(150);
            auto *entries = list ? list->property("entries").value<SidebarEntries *>() : nullptr;
            // Finds the first row of a kind that also has the wanted shape: nested means depth 2,
            // otherwise the row must be expandable. For example (terminal, true) passes over a
            // terminal at depth 1. An empty key means no such row, or no list to look in.
            const auto rowKey = [&](SidebarRow::Kind kind, bool nested) {
                for (const SidebarRow &row : entries ? entries->rows() : QList<SidebarRow>{})
                    if (row.kind == kind && (nested ? row.depth == 2 : row.data.value(QStringLiteral("expandable")).toBool()))
                        return row.key;
                return QString();
            };
            const struct {
                const char *name;
                SidebarRow::Kind kind;
                bool nested;
            } rowMenus[] = {{"sidebar-chat-menu", SidebarRow::Kind::chat, false},
                            {"sidebar-terminal-menu", SidebarRow::Kind::terminal, true}};
            for (const auto &menu : rowMenus) {
                const QString key = rowKey(menu.kind, menu.nested);
                // A depth-first search that calls itself, hence the std::function rather than
                // auto. A null start is returned as it is, so a missing list simply gives null.
                std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
                    if (!at || at->objectName() == QStringLiteral("row:") + key)
                        return at;
                    for (QQuickItem *child : at->childItems())
                        if (QQuickItem *found = find(child))
                            return found;
                    return nullptr;
                };
                QQuickItem *row = find(qobject_cast<QQuickItem *>(list));
                // When no item carries the row's name, the list itself serves as the anchor and
                // the menu can still open.
                QQuickItem *at = row ? row : qobject_cast<QQuickItem *>(list);
                // The tests are in this order on purpose: a null list leaves the anchor null too,
                // so it is caught before invokeMethod. The arguments are QVariants because untyped
                // QML function parameters are matched that way. The point is 40 in from the
                // anchor's right edge, at its bottom: a row 300 wide and 30 high gives (260, 30).
                if (key.isEmpty() || !at
                    || !QMetaObject::invokeMethod(list, "openRowMenu", Q_ARG(QVariant, key), Q_ARG(QVariant, true),
                                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(at)),
                                                  Q_ARG(QVariant, at->width() - 40), Q_ARG(QVariant, at->height()))) {
                    std::fprintf(stderr, "%s: the row's menu could not be opened\n", menu.name);
                    shooter.fail();
                    // Goes on to the other menu, so one failure does not hide the other's result.
                    continue;
                }
                shooter.shoot(window.get(), QString::fromLatin1(menu.name), 200);
                if (QObject *open = list->findChild<QObject *>(QStringLiteral("rowMenu")))
                    QMetaObject::invokeMethod(open, "close");
                settle(100);
            }
            // The menu of a server's page that its chat opened, from the row's menu button, once
            // the rows' menus above have all gone.
            {
                for (QObject *open : list ? list->findChildren<QObject *>(QStringLiteral("rowMenu")) : QList<QObject *>{})
                    QMetaObject::invokeMethod(open, "close");
                settle(300);
                QString key;
                // There is no break, so the last matching row is the one used. A row counts if it
                // is a web browser row whose help text begins with "localhost:".
                for (const SidebarRow &row : entries ? entries->rows() : QList<SidebarRow>{})
                    if (row.kind == SidebarRow::Kind::browser && row.data.value(QStringLiteral("web")).toBool()
                        && row.data.value(QStringLiteral("helpText")).toString().startsWith(QLatin1String("localhost:")))
                        key = row.key;
                QQuickItem *row = key.isEmpty()
                    ? nullptr
                    : qobject_cast<QQuickItem *>(AppScreenKit::namedItem(window->contentItem(), QStringLiteral("row:") + key));
                QObject *button = row ? AppScreenKit::namedItem(row, QStringLiteral("menuButton")) : nullptr;
                // Both a row that was not found and a button without an openMenu method end up
                // here, and are reported as the same failure.
                if (!button || !QMetaObject::invokeMethod(button, "openMenu")) {
                    std::fprintf(stderr, "sidebar-browser-menu: the row's menu could not be opened\n");
                    shooter.fail();
                } else {
                    // Past the menu's opening fade.
                    shooter.shoot(window.get(), QStringLiteral("sidebar-browser-menu"), 400);
                    if (QObject *open = AppScreenKit::namedItem(window->contentItem(), QStringLiteral("browserMenu")))
                        QMetaObject::invokeMethod(open, "close");
                    settle(100);
                }
            }
        }
        // The server menu of a server that refused the login, with its recovery actions.
        std::unique_ptr<QQuickWindow> frame(SidebarScreen::makeFrameWindow(engine, *model));
        QObject *view = frame ? frame->findChild<QObject *>(QStringLiteral("sidebarView")) : nullptr;
        std::optional<Server> mail;
        for (const Server &s : model->store().servers())
            if (s.name == QLatin1String("mail"))
                mail = s;
        if (!view || !mail) {
            std::fprintf(stderr, "server-menu: the sidebar could not be made\n");
            shooter.fail();
        } else {
            frame->resize(320, 760);
            frame->show();
            // Lets the column lay itself out at its new size before the menu is placed at (60,
            // 120) in it.
            settle(200);
            QMetaObject::invokeMethod(view, "showServerMenu", Q_ARG(QVariant, uuidText(mail->id)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(view)), Q_ARG(QVariant, 60),
                                      Q_ARG(QVariant, 120));
            shooter.shoot(frame.get(), QStringLiteral("server-menu"), 200);
        }
    }
    {
        // The sidebar column with no saved server: its empty state.
        QTemporaryDir emptyHome;
        const QByteArray home = qgetenv("VANTLE_HOME");
        // The home is switched just for the making of the model and put back straight after, so
        // later code in the process does not work in the empty folder.
        qputenv("VANTLE_HOME", emptyHome.path().toUtf8());
        const std::unique_ptr<AppModel> empty = VantleApp::makeModel();
        qputenv("VANTLE_HOME", home);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<QQuickWindow> window(SidebarScreen::makeFrameWindow(engine, *empty));
        if (!window) {
            shooter.fail();
        } else {
            window->show();
            shooter.shoot(window.get(), QStringLiteral("sidebar-empty"), 150);
        }
    }
}

} // namespace SidebarShots
