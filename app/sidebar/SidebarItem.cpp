/*
 * Gives an item two identities by visiting its variant: a text that views compare, and a hash for
 * use in sets and maps. Both begin with the kind and then take the ids that tell items of that
 * kind apart, so a chat and a terminal with the same ids stay different. A new alternative in the
 * variant needs a branch in both visits.
 */
#include "app/sidebar/SidebarItem.h"

#include "core/Json.h"
#include "core/Overloaded.h"

namespace {

QString pageName(AppModel::Page page)
{
    switch (page) {
    case AppModel::Page::servers:
        return QStringLiteral("servers");
    case AppModel::Page::keys:
        return QStringLiteral("keys");
    case AppModel::Page::access:
        return QStringLiteral("access");
    }
    // Reached for a value outside the enumerators. The switch has no default label, so a compiler
    // can warn about a page without a name.
    return {};
}

// A UUID's text holds no slash, so the first slash ends the server's part even when the id has one
// of its own: chat "a/b" gives "session:<UUID>/a/b".
QString pair(const char *kind, const QUuid &server, const QString &id)
{
    return QString::fromLatin1(kind) + QLatin1Char(':') + uuidText(server) + QLatin1Char('/') + id;
}

} // namespace

QString SidebarItem::key() const
{
    return std::visit(Overloaded{
                          [](const Server &s) -> QString { return QStringLiteral("server:") + uuidText(s.id); },
                          [](const SessionSelection &s) -> QString { return pair("session", s.serverID, s.sessionID); },
                          [](const Draft &) -> QString { return QStringLiteral("draft"); },
                          [](const TerminalSelection &s) -> QString { return pair("terminal", s.serverID, s.terminalID); },
                          [](const FilesSelection &s) -> QString { return pair("files", s.serverID, uuidText(s.itemID)); },
                          [](const BrowserSelection &s) -> QString { return pair("browser", s.serverID, uuidText(s.itemID)); },
                          [](const ForwardSelection &s) -> QString { return pair("forward", s.serverID, uuidText(s.forwardID)); },
                          [](AppModel::Page p) -> QString { return QStringLiteral("page:") + pageName(p); },
                      },
                      m_value);
}

size_t qHash(const SidebarItem &item, size_t seed) noexcept
{
    // The variant's index, for example 1 for a chat and 3 for a terminal. The draft has no fields,
    // so this and the seed are all its hash is made from.
    const auto position = static_cast<int>(item.kind());
    return std::visit(Overloaded{
                          [&](const SidebarItem::Server &s) { return qHashMulti(seed, position, s.id); },
                          [&](const SessionSelection &s) { return qHashMulti(seed, position, s.serverID, s.sessionID); },
                          [&](const SidebarItem::Draft &) { return qHashMulti(seed, position); },
                          [&](const TerminalSelection &s) { return qHashMulti(seed, position, s.serverID, s.terminalID); },
                          [&](const FilesSelection &s) { return qHashMulti(seed, position, s.serverID, s.itemID); },
                          [&](const BrowserSelection &s) { return qHashMulti(seed, position, s.serverID, s.itemID); },
                          [&](const ForwardSelection &s) { return qHashMulti(seed, position, s.serverID, s.forwardID); },
                          [&](AppModel::Page p) { return qHashMulti(seed, position, static_cast<int>(p)); },
                      },
                      item.value());
}
