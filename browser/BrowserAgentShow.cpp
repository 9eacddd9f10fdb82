// The show op: the agent opens a server document or a web page beside its chat. A page the chat
// may not use yet opens as a blank tab that waits for the person to allow it.

#include "browser/AgentTab.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserAgentHost.h"
#include "browser/PageWaits.h"
#include "browser/SiteKeys.h"
#include "core/Errors.h"

#include <QPointer>

namespace {

using Kind = AgentRefusal::Kind;

// The answer handler in showWithAsk compares the stored entry with this address, so that a refusal
// closes a tab only while it's still blank.
const QUrl blankPage(QStringLiteral("about:blank"));

} // namespace

// Both the writer of m_refusedShows (the answer handler in showWithAsk) and its remover
// (joinPendingOpen) build their key here. The server, chat and tab reference are joined by spaces
// in that order, so the same tab reference in another chat gives another key.
QString BrowserAgent::refusedShowKey(const ChatKey &chat, const QString &ref)
{
    return chat.server.toString() + QLatin1Char(' ') + chat.chat + QLatin1Char(' ') + ref;
}

// A string "path" wins over "url" when both are given. A web address opens at once when the chat
// may already use it, joins an ask already pending for the same address, or else goes to
// showWithAsk. The parameters are held by value because the coroutine still reads them after it
// has been suspended.
QCoro::Task<QJsonObject> BrowserAgent::show(QJsonObject args, ChatKey chat, QList<BrowserItem> items)
{
    // Becomes null if the agent is destroyed during a wait. After a co_await it has to be tested
    // before any member is touched.
    QPointer<BrowserAgent> self(this);
    if (!m_host)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    if (args.value(QStringLiteral("path")).isString()) {
        const QString path = args.value(QStringLiteral("path")).toString();
        if (!path.startsWith(QLatin1Char('/')))
            throw Refusal(Kind::failed, QStringLiteral("A path to show is absolute: ") + path);
        const BrowserItem item = m_host->openItem(BrowserItem::Kind::document(path), chat.server, chat.chat);
        m_host->linkToChat(chat.chat, item);
        const QString ref = co_await awaitTabRef(item, chat);
        co_return QJsonObject{{"tab", ref}, {"kind", "document"}, {"path", path}, {"title", item.title()}};
    }
    const QJsonValue typed = args.value(QStringLiteral("url"));
    const auto made = typed.isString() ? browser::webAddress(typed.toString()) : std::nullopt;
    if (!made) {
        // An address of another kind (ftp:, mailto:, file:) is named as such.
        const QUrl other(typed.toString().trimmed(), QUrl::StrictMode);
        // A one-letter scheme is more likely a drive than a protocol: "mailto:someone" is named in
        // the refusal, while "c:/notes" has the scheme "c" and falls through to the general
        // message.
        if (typed.isString() && other.isValid() && !other.scheme().isEmpty() && other.scheme().size() > 1)
            throw Refusal(Kind::failed, QStringLiteral("Vantle's browser doesn't open ") + typed.toString() + QLatin1Char('.'));
        throw Refusal(Kind::failed, QStringLiteral("Show needs a url or a path."));
    }
    if (!browser::isWebAddress(*made))
        throw Refusal(Kind::failed, QStringLiteral("Vantle's browser doesn't open ") + typed.toString() + QLatin1Char('.'));
    // Permission is judged on the mapped address, but the entry is opened with the address as
    // given and the result reports that one too.
    const QUrl mapped = m_host->localAddress(*made, chat.server);

    const bool shownAlready = std::any_of(items.cbegin(), items.cend(),
                                          [&](const BrowserItem &i) { return i.kind.url == mapped; });
    // One of four things is enough to open without asking: a local port, access of at least drive,
    // an open grant, or an entry in `items` that already has exactly this address.
    if (browser::localPort(mapped) || m_access->access(chat.chat, mapped) >= Access::drive || hasOpenGrant(mapped, chat)
        || shownAlready) {
        const BrowserItem item = m_host->openItem(BrowserItem::Kind::web(*made), chat.server, chat.chat);
        m_host->linkToChat(chat.chat, item);
        if (AgentTab *tab = m_host->tab(item.id)) {
            if (const auto site = browser::siteDomain(mapped))
                tab->noteAgentSite(*site);
            const bool wasStarted = tab->hasStarted();
            // The commit count is read before start(), so a commit that happens during the start
            // still counts as new. A tab that had already started isn't waited for, since this
            // call may bring it no further commit.
            const int commits = tab->committed();
            tab->start();
            if (!wasStarted)
                co_await page_waits::waitForCommit(*tab, commits);
        }
        if (!self)
            throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
        const QString ref = co_await awaitTabRef(item, chat);
        co_return QJsonObject{
            {"tab", ref}, {"kind", "web"}, {"url", made->toString(QUrl::FullyEncoded)}, {"title", item.title()}};
    }
    // A tab already waiting for this address is joined, so the person sees one card however often
    // the chat repeats the show. The comparison works because showWithAsk marks its tab with the
    // same mapped address.
    for (const BrowserItem &item : items)
        if (AgentTab *tab = item.kind.isWeb() ? m_host->tab(item.id) : nullptr; tab && tab->waitingToOpen() == mapped)
            co_return co_await joinPendingOpen(mapped, item, chat);
    co_return co_await showWithAsk(mapped, chat);
}

// Adds a blank tab, marks it with the wanted address, posts the approval and then waits in
// joinPendingOpen. The address itself isn't loaded here: only the approval's handler navigates to
// it, once the answer is yes.
QCoro::Task<QJsonObject> BrowserAgent::showWithAsk(QUrl url, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    if (!m_host)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    const QString site = browser::hostAndPort(url);
    // Tested before the blank tab is added, so a show refused here leaves no empty tab behind.
    if (recentlyDenied(url, chat.chat))
        throw Refusal(Kind::denied,
                      QStringLiteral("The person didn't allow opening ") + site
                          + QStringLiteral(" a few minutes ago. Don't ask again yet."));
    const BrowserItem item = m_host->addBlankItem(chat.server, chat.chat);
    m_host->linkToChat(chat.chat, item);
    AgentTab *tab = m_host->tab(item.id);
    if (!tab)
        throw Refusal(Kind::notHere, QStringLiteral("No web tab for this chat on this device."));
    const QString ref = tabRef(item, chat.chat);
    tab->start();
    // Set before the card is posted: from here on, a second show of the address finds this tab and
    // joins it.
    tab->setWaitingToOpen(url);
    if (const auto current = currentRequest(chat))
        m_working.insert(item.id, *current);
    m_stopped.remove(item.id);
    const QString refusal = QStringLiteral("The person didn't allow opening ") + site + QLatin1Char('.');
    // The handler keeps the id, not the tab pointer, because the answer can come long after the
    // tab has closed. It looks the tab up again when it runs.
    const QUuid itemID = item.id;
    const QString key = refusedShowKey(chat, ref);
    openApproval(
        QStringLiteral("show"), url, item, chat,
        [self, itemID, url, refusal, key](bool allow) {
            if (!self)
                return;
            AgentTab *live = self->m_host ? self->m_host->tab(itemID) : nullptr;
            // Cleared for either answer, so that a later show no longer joins an ask that is over.
            if (live)
                live->setWaitingToOpen(std::nullopt);
            if (allow) {
                if (live)
                    live->agentNavigate(url);
                return;
            }
            // The mark is set before the page is closed below, so it's there when joinPendingOpen
            // resumes and has to tell a refusal from a yes. Neither record of a refusal is made
            // while m_lettingGo is set.
            if (!self->m_lettingGo)
                self->m_openRefused.insert(itemID);
            const auto stored = self->m_host ? self->m_host->item(itemID) : std::nullopt;
            // If the entry has moved on to some other page in the meantime, it stays open.
            // Otherwise the refusal text is stored under the tab's key first, as the tab it speaks
            // of is about to go.
            if (stored && stored->kind.url == blankPage) {
                if (!self->m_lettingGo)
                    self->m_refusedShows.insert(key, refusal);
                self->m_host->closePage(itemID);
            }
        },
        std::nullopt, true);
    // The m_working entry has to go on every way out: an answer, a "waiting" result after the time
    // limit, or an exception.
    try {
        QJsonObject result = co_await joinPendingOpen(url, item, chat);
        if (self)
            m_working.remove(itemID);
        co_return result;
    } catch (...) {
        if (self)
            m_working.remove(itemID);
        throw;
    }
}

// Waits for the answer on behalf of both the show that asked and later ones that joined it.
// Without an answer in time it returns normally with the status "waiting", and the approval stays
// open.
QCoro::Task<QJsonObject> BrowserAgent::joinPendingOpen(QUrl url, BrowserItem item, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    const QString ref = tabRef(item, chat.chat);
    const QString site = browser::hostAndPort(url);
    // Counted before the wait, because the handler starts the navigation before this coroutine
    // goes on. A count taken afterwards could already include the commit waited for below.
    const int commits = m_host && m_host->tab(item.id) ? m_host->tab(item.id)->committed() : 0;
    const bool answered = co_await waitForAnswer(item.id, std::nullopt, showWaits);
    if (!self)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!answered)
        co_return QJsonObject{
            {"tab", ref},
            {"kind", "web"},
            {"url", address},
            {"title", ""},
            {"status", "waiting"},
            {"note",
             QStringLiteral("Waiting for the person to allow opening ") + site
                 + QStringLiteral(". They've been asked; the next browser call on this tab waits for their answer.")}};
    checkStillWanted(item.id, chat);
    // remove() tests and clears the mark in one step. The stored text is dropped as well, since
    // the exception here delivers the refusal itself.
    if (m_openRefused.remove(item.id)) {
        m_refusedShows.remove(refusedShowKey(chat, ref));
        throw Refusal(Kind::denied, QStringLiteral("The person didn't allow opening ") + site + QLatin1Char('.'));
    }
    if (AgentTab *tab = m_host ? m_host->tab(item.id) : nullptr)
        co_await page_waits::waitForCommit(*tab, commits);
    co_return QJsonObject{{"tab", ref}, {"kind", "web"}, {"url", address}, {"title", item.title()}};
}

// Polls every 50 ms for up to 1.5 seconds, about 30 rounds, until the entry has an openingID.
// Running out of time isn't an error: the reference is then made from the entry as it was passed
// in.
QCoro::Task<QString> BrowserAgent::awaitTabRef(BrowserItem item, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    if (m_host && m_host->supportsOpenings(chat.server)) {
        const Duration deadline = Clock::current().uptime() + 1500ms;
        while (self && self->m_host && Clock::current().uptime() < deadline) {
            const auto stored = m_host->item(item.id);
            if (!stored || stored->openingID)
                break;
            co_await sleep(50ms);
        }
    }
    if (!self)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    co_return tabRef(item, chat.chat);
}
