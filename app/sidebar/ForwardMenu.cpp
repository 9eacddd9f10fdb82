/*
 * Builds the item list for one saved forward and runs the item picked from it. entries() looks the
 * forward up by its id on each call, so no copy of the record is kept between calls. The setters
 * and the signals linked in rewatch() announce entriesChanged, after which a reader asks for the
 * list again. trigger() builds the same list once more to check an action before acting on it.
 * Starting, stopping, serving and opening run as tasks; the other actions are handed over
 * directly.
 */
#include "app/sidebar/ForwardMenu.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "chat/screens/SessionActionHost.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "tunnel/TunnelController.h"

#include <QCoreApplication>

namespace forward_menu {

QString forwardMenuText(const char *text)
{
    return QCoreApplication::translate("ForwardMenu", text);
}

} // namespace forward_menu

using namespace forward_menu;

ForwardMenu::ForwardMenu(QObject *parent) : QObject(parent) {}

void ForwardMenu::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    m_app = app;
    // The links move to the new app before entriesChanged goes out, so no change of the new app
    // after that signal is missed.
    rewatch();
    Q_EMIT entriesChanged();
}

QString ForwardMenu::serverId() const
{
    return m_selection.serverID.isNull() ? QString() : uuidText(m_selection.serverID);
}

void ForwardMenu::setServerId(const QString &id)
{
    // Text that doesn't parse becomes the null id, which serverId() gives back as an empty string.
    const QUuid parsed = parseUuid(id).value_or(QUuid());
    if (parsed == m_selection.serverID)
        return;
    m_selection.serverID = parsed;
    Q_EMIT entriesChanged();
}

QString ForwardMenu::forwardId() const
{
    return m_selection.forwardID.isNull() ? QString() : uuidText(m_selection.forwardID);
}

void ForwardMenu::setForwardId(const QString &id)
{
    const QUuid parsed = parseUuid(id).value_or(QUuid());
    if (parsed == m_selection.forwardID)
        return;
    m_selection.forwardID = parsed;
    Q_EMIT entriesChanged();
}

SessionActionHost *ForwardMenu::actions() const
{
    // m_actions tracks the host's lifetime while m_host keeps its type. Once the host is destroyed
    // the QPointer is null and m_host dangles, so read the host through this method, not from
    // m_host.
    return m_actions ? m_host : nullptr;
}

void ForwardMenu::setActions(SessionActionHost *host)
{
    // Comparing through actions() means a new host that reuses a destroyed one's address is still
    // taken as new.
    if (actions() == host)
        return;
    m_host = host;
    m_actions = host;
    Q_EMIT entriesChanged();
}

void ForwardMenu::rewatch()
{
    // Without this the earlier app would go on signalling this menu, and going back to it would
    // connect everything twice.
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (!m_app)
        return;
    m_links << connect(&m_app->forwards(), &ForwardLibrary::forwardsChanged, this, &ForwardMenu::entriesChanged);
    m_links << connect(&m_app->forwardRunner(), &ForwardRunner::statesChanged, this, &ForwardMenu::entriesChanged);
    m_links << connect(&m_app->forwardRunner(), &ForwardRunner::onChanged, this, &ForwardMenu::entriesChanged);
    m_links << connect(&m_app->tunnel(), &TunnelController::workChanged, this, &ForwardMenu::entriesChanged);
}

std::optional<SavedForward> ForwardMenu::forward() const
{
    if (!m_app)
        return std::nullopt;
    return m_app->forwards().forward(m_selection.forwardID);
}

// Reads m_app unchecked, so call it only once forward() has returned a value, as entries() and
// trigger() do. The port is passed on only while there is a running status.
std::optional<QUrl> ForwardMenu::link(const SavedForward &forward) const
{
    const auto status = m_app->forwardRunner().state(forward.id).runningStatus();
    return forward.link(QStringLiteral("localhost"), status ? std::optional<qint64>(status->port) : std::nullopt);
}

QList<MenuEntry> ForwardMenu::entries() const
{
    const auto saved = forward();
    if (!saved)
        return {};
    QList<MenuEntry> out;
    // The on-set decides here, not the running status: a forward that is on but not running yet
    // offers Stop, with Open greyed out.
    const bool on = m_app->forwardRunner().on().contains(saved->id);
    out << (on ? MenuEntry::button(QStringLiteral("stop"), forwardMenuText("Stop"), QStringLiteral("stop.circle"),
                                   QStringLiteral("s"))
               : MenuEntry::button(QStringLiteral("start"), forwardMenuText("Start"), QStringLiteral("play.circle"),
                                   QStringLiteral("s")));
    // A forward that yields no link gets no Open item; one that does keeps the item, disabled
    // until a running status exists.
    if (const auto url = link(*saved)) {
        MenuEntry open = MenuEntry::button(QStringLiteral("open"), SavedForward::linkTitle(*url),
                                           QStringLiteral("arrow.up.forward.app"), QStringLiteral("o"));
        open.enabled = m_app->forwardRunner().state(saved->id).runningStatus().has_value();
        out << open;
    }
    if (TunnelChoices::canServe(*saved)) {
        const bool served = m_app->tunnelChoices().isServed(*saved);
        out << (served ? MenuEntry::button(QStringLiteral("unserveVPN"), forwardMenuText("Stop Serving Through VPN"),
                                           QStringLiteral("lock.shield"))
                       : MenuEntry::button(QStringLiteral("serveVPN"), forwardMenuText("Serve Through VPN"),
                                           QStringLiteral("lock.shield")));
    }
    out << MenuEntry::divider();
    out << MenuEntry::button(QStringLiteral("edit"), forwardMenuText("Edit…"), QStringLiteral("slider.horizontal.3"),
                             QStringLiteral("e"));
    // Rename and delete need a host to ask the user, so both are left out without one, as is the
    // divider before Delete. Edit and Duplicate go through the app and stay.
    if (actions())
        out << MenuEntry::button(QStringLiteral("rename"), forwardMenuText("Rename…"), QStringLiteral("pencil"),
                                 QStringLiteral("r"));
    out << MenuEntry::button(QStringLiteral("duplicate"), forwardMenuText("Duplicate"), QStringLiteral("plus.square.on.square"),
                             QStringLiteral("d"));
    if (actions()) {
        out << MenuEntry::divider();
        MenuEntry remove = MenuEntry::button(QStringLiteral("delete"), forwardMenuText("Delete…"), QStringLiteral("trash"),
                                             QStringLiteral("delete"));
        remove.destructive = true;
        out << remove;
    }
    return out;
}

SavedForward ForwardMenu::duplicate(const SavedForward &forward)
{
    SavedForward copy = forward;
    copy.id = QUuid::createUuid();
    // Copying "web" gives "web copy", and copying that gives "web copy copy". The leading space is
    // part of the translated text, so a translation has to keep it.
    copy.name = forward.name + forwardMenuText(" copy");
    return copy;
}

void ForwardMenu::trigger(const QString &action)
{
    const auto saved = forward();
    // The menu on screen can be older than the forward's state. A "start" that arrives after the
    // forward went on finds only "stop" in the list and is dropped.
    if (!saved || !MenuEntry::actions(entries()).contains(action))
        return;
    // The tasks capture guarded pointers and copies, not this menu, so they can outlive it and do
    // nothing if their target is gone when they look.
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    const SavedForward record = *saved;
    // A server id set on the menu wins; the record's own is used only when that id is null.
    const ForwardSelection selection{m_selection.serverID.isNull() ? record.serverID : m_selection.serverID, record.id};
    if (action == QLatin1String("stop")) {
        startTask("stopping a forward", [runner, id = record.id](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->stop(id);
        });
    } else if (action == QLatin1String("start")) {
        startTask("starting a forward", [runner, record](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->start(record);
        });
    } else if (action == QLatin1String("serveVPN") || action == QLatin1String("unserveVPN")) {
        QPointer<AppModel> app(m_app);
        const bool on = action == QLatin1String("serveVPN");
        startTask("serving a forward through the VPN", [app, record, on](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->tunnelChoices().serve(record, on);
        });
    } else if (action == QLatin1String("open")) {
        // The link is worked out at the click, so it carries the port of the moment rather than
        // one from when the menu was drawn.
        if (const auto url = link(record)) {
            QPointer<AppModel> app(m_app);
            startTask("opening a forward's page", [app, record, url = *url](TaskHandle) -> QCoro::Task<void> {
                if (app)
                    co_await app->openForward(record, url);
            });
        }
    } else if (action == QLatin1String("edit")) {
        m_app->setEditingForward(ForwardEditing::edit(record.id));
    } else if (action == QLatin1String("rename")) {
        // Only a request is raised here, carrying the ids and the current name; the record itself
        // is not touched.
        if (auto *host = actions())
            host->raise(SessionAction(SessionActions::RenameForward{selection, record.name}));
    } else if (action == QLatin1String("duplicate")) {
        m_app->forwards().put(duplicate(record));
    } else if (action == QLatin1String("delete")) {
        if (auto *host = actions())
            host->raise(SessionAction(SessionActions::DeleteForward{selection, record.name}));
    }
}
