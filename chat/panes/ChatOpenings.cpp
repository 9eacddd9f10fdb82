#include "chat/panes/ChatOpenings.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPanes, "openings")

namespace {
const QString widthKey = QStringLiteral("chat.paneWidth");
const QString movedKey = QStringLiteral("chat.movedToServer");
const QString oldPanesKey = QStringLiteral("chat.openings");
} // namespace

QHash<QString, ChatPane> ChatOpenings::readPanes(const QByteArray &data)
{
    QJsonObject o;
    try {
        o = json::read<QJsonObject>(json::parse(data), "chat panes");
    } catch (const DecodeError &) {
        if (m_file)
            m_file->markUnreadable();
        return {};
    }
    // One pane that does not read is passed over, not every pane; the file is kept aside before
    // it is first replaced, so the unread pane is not lost silently.
    QHash<QString, ChatPane> panes;
    int skipped = 0;
    for (auto it = o.begin(); it != o.end(); ++it) {
        try {
            panes.insert(it.key(), ChatPane::fromJson(it.value()));
        } catch (const DecodeError &) {
            ++skipped;
        }
    }
    if (skipped > 0) {
        qCWarning(lcPanes, "passed over %d chat panes this app can't read", skipped);
        if (m_file)
            m_file->markUnreadable();
    }
    return panes;
}

ChatOpenings::ChatOpenings(Defaults &defaults, std::optional<QString> url, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    const double width = defaults.doubleValue(widthKey).value_or(0);
    m_paneWidth = width > 0 ? width : 480;
    if (const auto moved = defaults.arrayValue(movedKey))
        for (const auto &id : *moved)
            if (id.isString())
                m_moved.insert(id.toString());
    if (url) {
        m_file.emplace(*url);
        if (const auto data = m_file->read())
            m_panes = readPanes(*data);
        else if (const auto old = defaults.dataValue(oldPanesKey)) {
            // The panes' former home in the settings moves to the file once; when the file cannot
            // be written the key stays and the move is tried at the next start.
            m_panes = readPanes(*old);
            if (save())
                defaults.remove(oldPanesKey);
        }
    }
    rebuildHolders();
}

QString ChatOpenings::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/chat-openings.json");
}

ChatPane ChatOpenings::pane(const QString &chatID) const
{
    return m_panes.value(chatID);
}

std::optional<QString> ChatOpenings::holder(const ChatOpening &opening) const
{
    const auto it = m_holders.find(opening);
    if (it == m_holders.end())
        return std::nullopt;
    return *it;
}

void ChatOpenings::rebuildHolders()
{
    m_holders.clear();
    // A fixed walk (sorted chat ids): the first chat met keeps an opening.
    auto chats = m_panes.keys();
    std::sort(chats.begin(), chats.end());
    for (const auto &chat : chats)
        for (const auto &tab : m_panes.value(chat).tabs)
            if (!m_holders.contains(tab))
                m_holders.insert(tab, chat);
}

void ChatOpenings::updatePane(const QString &chatID, const std::function<void(ChatPane &)> &change)
{
    ChatPane pane = this->pane(chatID);
    change(pane);
    QSet<QString> terminals;
    QSet<QUuid> files;
    for (const auto &tab : pane.tabs) {
        if (tab.kind == ChatOpening::Kind::terminal)
            terminals.insert(tab.terminalID);
        else if (tab.kind == ChatOpening::Kind::files)
            files.insert(tab.itemID);
    }
    pane.commands.removeIf([&](const auto &entry) { return !terminals.contains(entry.value()); });
    pane.paths.removeIf([&](const auto &entry) { return !files.contains(entry.value()); });
    if (pane == ChatPane())
        m_panes.remove(chatID);
    else
        m_panes.insert(chatID, pane);
    rebuildHolders();
    Q_EMIT panesChanged();
    save();
}

void ChatOpenings::closeInChat(const ChatOpening &opening, const QString &chatID)
{
    updatePane(chatID, [&](ChatPane &pane) { pane.remove(opening); });
}

void ChatOpenings::removeOpening(const ChatOpening &opening)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        if (it.value().tabs.contains(opening))
            closeInChat(opening, it.key());
}

void ChatOpenings::dropServer(const QUuid &serverID)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        for (const auto &tab : it.value().tabs)
            if (tab.serverID == serverID)
                closeInChat(tab, it.key());
}

void ChatOpenings::dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        for (const auto &tab : it.value().tabs)
            if (tab.kind == ChatOpening::Kind::terminal && tab.serverID == serverID && !live.contains(tab.terminalID))
                closeInChat(tab, it.key());
}

void ChatOpenings::moveServer(const QUuid &from, const QUuid &to)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it) {
        const bool holds = std::any_of(it.value().tabs.begin(), it.value().tabs.end(),
                                       [&](const ChatOpening &tab) { return tab.serverID == from; });
        if (!holds)
            continue;
        updatePane(it.key(), [&](ChatPane &pane) {
            for (auto &tab : pane.tabs)
                if (tab.serverID == from)
                    tab.serverID = to;
        });
    }
    bool pushedMoved = false;
    for (auto it = m_pushed.begin(); it != m_pushed.end(); ++it)
        if (it.value().serverID == from) {
            it.value().serverID = to;
            pushedMoved = true;
        }
    if (pushedMoved)
        Q_EMIT pushedChanged();
}

void ChatOpenings::moveToServer(const ChatOpening &opening)
{
    m_moved.insert(opening.id());
    Q_EMIT movedChanged();
    auto ids = m_moved.values();
    std::sort(ids.begin(), ids.end());
    m_defaults.setValue(movedKey, QJsonArray::fromStringList(ids));
    removeOpening(opening);
}

bool ChatOpenings::save()
{
    if (!m_file)
        return false;
    QJsonObject o;
    for (auto it = m_panes.begin(); it != m_panes.end(); ++it)
        o.insert(it.key(), it.value().toJson());
    try {
        m_file->write(json::compact(o));
        return true;
    } catch (const std::exception &error) {
        qCCritical(lcPanes, "couldn't save the chats' panes: %s", qUtf8Printable(errorText(error)));
        return false;
    }
}

void ChatOpenings::setPaneWidth(double width)
{
    // NaN on either side counts as a change.
    if (width == m_paneWidth)
        return;
    m_paneWidth = width;
    Q_EMIT paneWidthChanged();
}

void ChatOpenings::savePaneWidth()
{
    m_defaults.setDouble(widthKey, m_paneWidth);
}

void ChatOpenings::setNote(const QString &chatID, const std::optional<QString> &note)
{
    if (note ? m_notes.value(chatID) == *note && m_notes.contains(chatID) : !m_notes.contains(chatID))
        return;
    if (note)
        m_notes.insert(chatID, *note);
    else
        m_notes.remove(chatID);
    Q_EMIT notesChanged();
}

void ChatOpenings::setPushed(const QString &chatID, const std::optional<ChatOpening> &opening)
{
    if (opening ? m_pushed.contains(chatID) && m_pushed.value(chatID) == *opening : !m_pushed.contains(chatID))
        return;
    if (opening)
        m_pushed.insert(chatID, *opening);
    else
        m_pushed.remove(chatID);
    Q_EMIT pushedChanged();
}
