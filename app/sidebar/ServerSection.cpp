/*
 * Arranges everything that belongs to one server into what its sidebar section lists. sourcesOf()
 * gathers the raw lists from the app, and the constructor does all the arranging once: it filters
 * by the search, nests terminals, Files views and pages under their chats, collects the rest as
 * loose, and merges chats and loose terminals into one list, newest first. Nothing is updated
 * afterwards, so a change in the app needs new Sources and a new ServerSection.
 */
#include "app/sidebar/ServerSection.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"

#include <QCoreApplication>

#include <algorithm>

// The prefix keeps the two kinds apart in one list: a chat and a terminal that both have the id 7
// become chat-7 and terminal-7.
QString ServerEntry::id() const
{
    return kind == Kind::chat ? QStringLiteral("chat-") + chat.id : QStringLiteral("terminal-") + terminal.id;
}

ServerSection::Sources ServerSection::sourcesOf(AppModel &app, const QUuid &serverID)
{
    const ServerConnection &connection = app.connection(serverID);
    Sources sources;
    sources.serverID = serverID;
    sources.chats = connection.sessions();
    sources.archived = connection.archived();
    sources.terminals = connection.terminals();
    sources.files = app.fileItems().items(serverID);
    sources.pages = app.browserItems().items(serverID);
    sources.forwards = app.forwards().forwards(serverID);
    for (const SavedForward &page : app.forwardRunner().pageForwards(serverID))
        sources.pageForwards << PageForward{page, int(page.targetPort)};
    sources.forwardsOn = app.forwardRunner().on();
    // A forward can be on without running yet or any more, so the running ones are kept as a
    // subset of those that are on. The counts below use this subset.
    for (const QUuid &id : std::as_const(sources.forwardsOn))
        if (app.forwardRunner().state(id).kind == ForwardRunner::State::Kind::running)
            sources.forwardsRunning.insert(id);
    // The closure keeps a plain pointer to the app, so the app must outlive these Sources and any
    // section built from them.
    AppModel *model = &app;
    sources.owningChat = [model](const ChatOpening &opening, const std::optional<TerminalInfo> &terminal) {
        return model->liveChatOfOpening(opening, terminal);
    };
    return sources;
}

bool ServerSection::matches(const QString &text, const QString &search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

// An untitled chat is searched by the text that stands in for its title, so in English "new" finds
// it.
QString ServerSection::chatText(const SessionInfo &chat)
{
    return chat.title.value_or(QCoreApplication::translate("ServerSection", "New chat"));
}

// The search runs over this whole text: "30" finds port 3000, and "local" finds every page
// forward.
QString ServerSection::pageForwardText(const PageForward &forward)
{
    return QStringLiteral("localhost:") + QString::number(forward.targetPort);
}

QString ServerSection::forwardName(const SavedForward &forward)
{
    return forward.name;
}

namespace {

template <typename T, typename Text>
QList<T> filtered(const QList<T> &list, const QString &search, Text text)
{
    // An empty search keeps the list as it is, without working out a text for each element.
    // Otherwise the matches stay in their given order.
    if (search.isEmpty())
        return list;
    QList<T> out;
    for (const T &element : list)
        if (ServerSection::matches(text(element), search))
            out << element;
    return out;
}

} // namespace

ServerSection::ServerSection(Sources sources, QString search) : m_sources(std::move(sources)), m_search(std::move(search))
{
    // Read from m_sources because the parameter has been moved from.
    const QUuid &server = m_sources.serverID;
    m_chats = filtered(m_sources.chats, m_search, chatText);
    m_archived = filtered(m_sources.archived, m_search, chatText);
    m_terminals = filtered(m_sources.terminals, m_search, [](const TerminalInfo &t) { return t.title; });
    m_files = filtered(m_sources.files, m_search, [](const FilesItem &f) { return f.title(); });
    m_pages = filtered(m_sources.pages, m_search, [](const BrowserItem &p) { return p.title(); });
    m_forwards = filtered(m_sources.forwards, m_search, forwardName);
    m_pageForwards = filtered(m_sources.pageForwards, m_search, pageForwardText);

    // What nests under a shown chat.
    QSet<QString> shown;
    for (const auto &chat : m_chats)
        shown.insert(chat.id);
    // An owner counts only if its chat survived the search. If a search finds the terminal "logs"
    // but not its chat "Deploy", the terminal has no owner here and is listed as loose instead of
    // disappearing under a hidden chat.
    const auto owner = [this, &shown](const ChatOpening &opening, const std::optional<TerminalInfo> &terminal) {
        std::optional<QString> chat = m_sources.owningChat ? m_sources.owningChat(opening, terminal) : std::nullopt;
        return chat && shown.contains(*chat) ? chat : std::nullopt;
    };
    // The terminal itself is passed along to find its owner; Files views and pages are looked up
    // by their opening alone.
    for (const auto &terminal : m_terminals) {
        const ChatOpening opening = ChatOpening::terminal(server, terminal.id);
        if (const auto chat = owner(opening, terminal)) {
            m_children.of[*chat].terminals << terminal;
            m_children.nested.insert(opening);
        }
    }
    for (const auto &view : m_files) {
        const ChatOpening opening = ChatOpening::files(server, view.id);
        if (const auto chat = owner(opening, std::nullopt)) {
            m_children.of[*chat].files << view;
            m_children.nested.insert(opening);
        }
    }
    for (const auto &page : m_pages) {
        const ChatOpening opening = ChatOpening::browser(server, page.id);
        if (const auto chat = owner(opening, std::nullopt)) {
            m_children.of[*chat].pages << page;
            m_children.nested.insert(opening);
        }
    }

    // The loose lists are whatever the loops above did not put into `nested`, so they must be
    // built after those. Each item found by the search is thus either nested or loose, never both.
    for (const auto &view : m_files)
        if (!m_children.nested.contains(ChatOpening::files(server, view.id)))
            m_looseFiles << view;
    for (const auto &page : m_pages)
        if (!m_children.nested.contains(ChatOpening::browser(server, page.id)))
            m_loosePages << page;
    for (const auto &terminal : m_terminals)
        if (!m_children.nested.contains(ChatOpening::terminal(server, terminal.id)))
            m_looseTerminals << terminal;

    QSet<QString> seen;
    // The first entry with an id wins and later duplicates are dropped, so ids in m_entries are
    // unique.
    const auto add = [this, &seen](ServerEntry entry) {
        const QString id = entry.id();
        if (seen.contains(id))
            return;
        seen.insert(id);
        m_entries << std::move(entry);
    };
    for (const auto &chat : m_chats)
        add(ServerEntry::ofChat(chat));
    for (const auto &terminal : m_looseTerminals)
        add(ServerEntry::ofTerminal(terminal));
    // The sort is stable, so entries with equal times keep the order in which they were added:
    // chats before terminals.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const ServerEntry &a, const ServerEntry &b) { return a.updatedAt() > b.updatedAt(); });
}

// Counts what the search left. A page forward always counts as on, a saved one only while it runs:
// three saved with one running, plus two page forwards, give a count of 5 with 3 on.
ForwardCounts ServerSection::forwardsGroupCounts() const
{
    ForwardCounts counts;
    counts.count = int(m_forwards.size() + m_pageForwards.size());
    counts.on = int(m_pageForwards.size());
    for (const auto &forward : m_forwards)
        if (m_sources.forwardsRunning.contains(forward.id))
            ++counts.on;
    return counts;
}

// Counts the unfiltered sources, so the summary doesn't change with the search. Four saved
// forwards with one running give 4 and 1 on; with none running and no page forwards there is no
// summary.
std::optional<ForwardCounts> ServerSection::forwardsSummary() const
{
    ForwardCounts counts;
    counts.count = int(m_sources.forwards.size() + m_sources.pageForwards.size());
    counts.on = int(m_sources.pageForwards.size());
    for (const auto &forward : m_sources.forwards)
        if (m_sources.forwardsRunning.contains(forward.id))
            ++counts.on;
    if (counts.on < 1)
        return std::nullopt;
    return counts;
}
