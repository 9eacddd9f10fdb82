/*
 * Keeps the last route and the last load error of each web tab as ready-made text, and builds a
 * plain-text report from them on request. Addresses are stripped when they're noted, so the maps
 * never hold the query or fragment of the addresses passed in. The report reads everything else
 * live from the stores in its sources: the entry, its server, the saved forward and that forward's
 * state. It grows line by line and ends early when there is no web tab to describe.
 */
#include "browser/BrowserDiagnostics.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QStringList>

namespace {

// The one text from outside, the problem, is appended after the placeholders are filled, so a "%1"
// inside it stays as it is.
QString statusText(const ForwardStatus &status)
{
    QString text = QStringLiteral("running %1, port %2, %3 open, %4 in all, %5 bytes sent, %6 received")
                       .arg(status.running ? QStringLiteral("yes") : QStringLiteral("no"))
                       .arg(status.port)
                       .arg(status.openConnections)
                       .arg(status.totalConnections)
                       .arg(status.bytesSent)
                       .arg(status.bytesReceived);
    if (status.problem)
        text += QStringLiteral(", problem \"") + *status.problem + QLatin1Char('"');
    return text;
}

QString stateText(const ForwardRunner::State &state)
{
    using Kind = ForwardRunner::State::Kind;
    // There is no default case, so a compiler that warns about unhandled values points here when a
    // kind is added. Stopped leaves the switch and shares the final return.
    switch (state.kind) {
    case Kind::starting:
        return QStringLiteral("starting");
    case Kind::running:
        return QStringLiteral("running(%1)").arg(statusText(state.status));
    case Kind::waiting:
        return QStringLiteral("waiting(\"") + state.text + QStringLiteral("\")");
    case Kind::failed:
        return QStringLiteral("failed(\"") + state.text + QStringLiteral("\")");
    // Holder and next free port appear only when known: port 3000 held by "node" with 3001 free
    // gives inUse(port 3000, holder "node", next free 3001).
    case Kind::inUse: {
        QString text = QStringLiteral("inUse(port %1").arg(state.inUse.port);
        if (state.inUse.holder)
            text += QStringLiteral(", holder \"") + *state.inUse.holder + QLatin1Char('"');
        if (state.inUse.nextFree)
            text += QStringLiteral(", next free %1").arg(*state.inUse.nextFree);
        return text + QLatin1Char(')');
    }
    case Kind::stopped:
        break;
    }
    return QStringLiteral("stopped");
}

} // namespace

QString BrowserDiagnostics::redactedAddress(const std::optional<QUrl> &url)
{
    if (!url || !url->isValid())
        return QStringLiteral("?");
    const bool hadQuery = url->hasQuery();
    const QUrl bare = url->adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!bare.isValid())
        return QStringLiteral("?");
    QString text = bare.toString(QUrl::FullyEncoded);
    if (hadQuery)
        text += QStringLiteral(" (query left out)");
    return text;
}

void BrowserDiagnostics::noteRoute(const BrowserRoute::Route &route, const QUuid &itemID)
{
    const QString text = redactedAddress(route.address) + QStringLiteral(" → ") + redactedAddress(route.loaded);
    // Replaces the tab's earlier route. An address that couldn't be read shows as "?" on its side
    // of the arrow.
    m_lastRoutes.insert(itemID, text);
    qCInfo(lcBrowser, "web tab route: %s", qUtf8Printable(text));
}

void BrowserDiagnostics::noteLoadError(const LoadError &error, const QUrl &tried, const QUuid &itemID)
{
    // Built by joining: outside texts may hold "%1" themselves.
    QString text = error.domain + QLatin1Char(' ') + QString::number(error.code) + QStringLiteral(": ") + error.description
        + QStringLiteral(" (tried ") + redactedAddress(tried) + QLatin1Char(')');
    // The failing address is redacted like the tried one: its query may hold a token as well.
    if (error.failingAddress)
        text += QStringLiteral(", failing ") + redactedAddress(QUrl(*error.failingAddress, QUrl::StrictMode));
    m_lastLoadErrors.insert(itemID, text);
}

// Goes from general to particular: app and system, tab and server, last error and route, then the
// forward. A missing piece is written out in words, so that a reader can tell "none" from a line
// that was forgotten.
QString BrowserDiagnostics::report(const QUuid &itemID, const BrowserRoute::Sources &sources, const QString &system) const
{
    QStringList lines;
    const QString version = AppInfo::shortVersion();
    lines << QStringLiteral("Vantle ") + (version.isEmpty() ? QStringLiteral("?") : version) + QStringLiteral(" (")
            + (AppInfo::isDevelopmentBuild() ? QStringLiteral("development") : QStringLiteral("release")) + QStringLiteral("), ")
            + system;
    const auto item = sources.items->item(itemID);
    if (!item || !item->kind.isWeb()) {
        lines << QStringLiteral("No web tab.");
        return lines.join(QLatin1Char('\n'));
    }
    // Relies on a web entry having an address; the isWeb() test above is the only guard for this
    // dereference.
    const QUrl &address = *item->kind.url;
    const auto server = sources.servers->server(item->serverID);
    QString tab = QStringLiteral("Tab: ") + redactedAddress(address) + QStringLiteral(" on ")
        + (server ? server->name : QStringLiteral("an unknown server"));
    // The relay is named only if its entry still exists; an unknown one is left out without a
    // note.
    if (server && server->viaID)
        if (const auto relay = sources.servers->server(server->viaID))
            tab += QStringLiteral(" (via ") + relay->name + QLatin1Char(')');
    lines << tab;
    lines << QStringLiteral("Last error: ") + m_lastLoadErrors.value(itemID, QStringLiteral("none"));
    lines << QStringLiteral("Last route: ") + m_lastRoutes.value(itemID, QStringLiteral("none"));

    const auto port = browser::localPort(address);
    // Without a known server there is no id to look up forwards by, so the whole development
    // server part is skipped.
    if (port && server) {
        lines << QStringLiteral("Dev server: port %1").arg(*port);
        if (const auto match = BrowserRoute::servingForward(*sources.library, server->id, *port)) {
            // Reads like "Forward: web, here 5173 → localhost:3000, id 1A2B3C4D": the listening
            // port on this side, the target on the other, and the first eight digits of the id to
            // tell forwards of the same name apart.
            lines << QStringLiteral("Forward: ") + (match->name.isEmpty() ? QStringLiteral("unnamed") : match->name)
                    + QStringLiteral(", here ") + QString::number(match->listenPort) + QStringLiteral(" → ") + match->targetHost
                    + QLatin1Char(':') + QString::number(match->targetPort) + QStringLiteral(", id ")
                    + match->id.toString(QUuid::WithoutBraces).toUpper().left(8);
            lines << QStringLiteral("Forward state: ") + stateText(sources.runner->state(match->id));
        } else {
            lines << QStringLiteral("Forward: none saved to port %1").arg(*port);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Created on first use and kept until the program ends. C++ makes that creation thread-safe, but
// the maps have no lock, so notes and reports belong on one thread.
BrowserDiagnostics &BrowserDiagnostics::shared()
{
    static BrowserDiagnostics diagnostics;
    return diagnostics;
}
