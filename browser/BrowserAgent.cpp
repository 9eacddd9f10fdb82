/*
 * Carries out an agent's browser requests on a chat's tabs, one request at a time for each chat.
 * handleRequest claims the chat and calls run, which picks the tab, settles access and hands over
 * to the op; refusals are thrown on the way and become the outcome in handleRequest. Questions to
 * the person wait in maps keyed by tab, and cancel, moved and stop end them by taking the entry
 * out and calling its reply. The agent can be destroyed during any co_await, so coroutines check a
 * QPointer before they touch members again.
 */
#include "browser/BrowserAgent.h"

#include "browser/AgentTab.h"
#include "browser/AgentWording.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserAgentHost.h"
#include "browser/BrowserToolArguments.h"
#include "browser/GuardRails.h"
#include "browser/PageWaits.h"
#include "browser/SiteKeys.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "servers/ConnectionErrors.h"

#include <algorithm>
#include <QJsonArray>
#include <QPointer>

namespace {

using Kind = AgentRefusal::Kind;

const QString closing = QStringLiteral("Vantle is closing.");
const QString noTabHere = QStringLiteral("No browser tab for this chat on this device.");
const QString noWebTab = QStringLiteral("No web tab for this chat on this device.");
const QString stillLoadingNote = QStringLiteral(
    "(This page may not have finished loading: it was still loading after 15 seconds, so this is how it was then. "
    "Read it again in a moment for the rest.)");
const QString keptMovingNote = QStringLiteral(
    "(This page kept going on to other pages while it was read, so this is how one of them was then. "
    "Read it again in a moment, or wait for the page to settle first.)");
const QString pressedStop = QStringLiteral("The person pressed Stop.");
const QString notOpened = QStringLiteral("The person didn't allow opening that page.");

// A withdrawal of a request this device has not seen is kept this long, in case the request is
// still on its way; then it is dropped.
constexpr double keepCancelSeconds = 15 * 60;

// An argument of the wrong type reads as absent, not as an empty text.
std::optional<QString> textArg(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

BrowserAgent::BrowserAgent(QObject *parent) : BrowserAgent(Defaults::shared(), StandardGuardRails::shared(), parent) {}

BrowserAgent::BrowserAgent(Defaults &defaults, const GuardRails &rails, QObject *parent)
    : QObject(parent), m_access(std::make_unique<AgentAccess>(defaults, rails)), m_rails(rails), m_rules(rails)
{
    // Grants are also kept per tab here, so the access store calls back when a chat's grants are
    // dropped and both go together.
    m_access->dropTabGrants = [this](const QString &chatID, const std::optional<QStringList> &domains,
                                     const std::optional<QStringList> &hosts) { dropTabGrants(chatID, domains, hosts); };
}

BrowserAgent::~BrowserAgent() = default;

// ---- Requests ----

QCoro::Task<BrowserAgent::Outcome> BrowserAgent::handleRequest(QString requestID, QUuid serverID, QString chatID, QString op,
                                                               QJsonObject args)
{
    QPointer<BrowserAgent> self(this);
    if (!m_host)
        co_return Refusal(Kind::failed, closing);
    if (const auto problem = browser_tool_arguments::problem(op, args))
        co_return Refusal(Kind::failed, *problem);
    const ChatKey chat{serverID, chatID};
    // The server is part of the key, so equal request ids from two servers stay apart.
    const RequestKey request{serverID, requestID};
    // The chat's own tabs of this server only: a tab of another chat or server is never named.
    QList<BrowserItem> items;
    for (const BrowserItem &item : m_host->chatItems(chatID, serverID))
        if (item.serverID == serverID && (!item.fromChat || *item.fromChat == chatID))
            items << item;

    // Tells the agent of an earlier refused "show" the next time it names that tab, and only once,
    // since the entry is erased. It comes before the check for an empty list, so a chat left
    // without tabs still gets this message rather than "no tab".
    if (const auto ref = textArg(args, "tab")) {
        const QString key = refusedShowKey(chat, *ref);
        if (const auto kept = m_refusedShows.find(key); kept != m_refusedShows.end()) {
            const QString message = *kept;
            m_refusedShows.erase(kept);
            co_return Refusal(Kind::denied, message);
        }
    }
    // "show" is let through because it can be asked for before the chat has a tab.
    if (op != QLatin1String("show") && items.isEmpty())
        co_return Refusal(Kind::notHere, noTabHere);
    // Nothing is queued: a second request for a busy chat is refused at once. There is no co_await
    // between this test and the insert below, so two requests on this thread can't both get in.
    if (m_busy.contains(chat))
        co_return Refusal(Kind::failed, QStringLiteral("The browser is still doing the last thing asked of it."));

    m_busy.insert(chat);
    // Lets code that knows only the chat find its request, as currentRequest does for the cancel
    // check.
    m_currentRequests.insert(chat, requestID);
    std::optional<Outcome> outcome;
    try {
        // Each way out of run ends as an outcome, so the clean-up below is reached and the chat
        // doesn't stay busy after an exception.
        outcome = Outcome(co_await run(op, args, chat, items));
    } catch (const AgentRefusal &refusal) {
        outcome = Outcome(refusal);
    } catch (const TaskCancelled &) {
        outcome = Outcome(Refusal(Kind::failed, closing));
    } catch (...) {
        outcome = Outcome(Refusal(Kind::failed, describeConnectionError(std::current_exception())));
    }
    // The members went with the agent, so nothing is cleaned up in that case.
    if (!self)
        co_return Refusal(Kind::failed, closing);
    m_currentRequests.remove(chat);
    // A request that has ended needs no cancel mark; otherwise it would stay until a later cancel
    // found it too old.
    m_cancelled.remove(request);
    // remove comes first in the test, so the mark is cleared whatever the outcome. Only a refusal
    // is reworded: a request that finished in spite of the move keeps its result.
    if (m_movedAway.remove(request) && std::holds_alternative<Refusal>(*outcome))
        outcome = Outcome(Refusal(Kind::notHere, QStringLiteral("The person moved to another device.")));
    m_busy.remove(chat);
    co_return *outcome;
}

QCoro::Task<QJsonObject> BrowserAgent::run(QString op, QJsonObject args, ChatKey chat, QList<BrowserItem> items)
{
    QPointer<BrowserAgent> self(this);
    if (!m_host)
        throw Refusal(Kind::failed, closing);
    if (op == QLatin1String("show"))
        co_return co_await show(args, chat, items);
    // Listing needs no access and starts no page, so it is answered before a tab is picked.
    if (op == QLatin1String("tabs")) {
        QJsonArray tabs;
        for (const BrowserItem &item : items)
            tabs.append(tabInfo(item, chat.chat));
        co_return QJsonObject{{QStringLiteral("tabs"), tabs}};
    }

    Tab tab = resolveTab(textArg(args, "tab"), chat, items);
    if (!tab.tab->hasStarted())
        tab.tab->start();

    // A page the person is being asked to open in this tab: the op waits for that answer.
    if (const auto it = m_approvals.constFind(tab.item.id); it != m_approvals.cend() && it->opens) {
        // Ties the tab to the request, which is how cancel and moved find the asks to end. The
        // mark has to be removed on the throwing path too.
        if (const auto current = currentRequest(chat))
            m_working.insert(tab.item.id, *current);
        // No approval id is given, so a newer opening question on the same tab is waited for as
        // well. How the wait ended is read from the state below, not from the returned value.
        co_await waitForAnswer(tab.item.id, std::nullopt, seconds(askLimitSeconds));
        if (!self)
            throw Refusal(Kind::failed, closing);
        try {
            checkStillWanted(tab.item.id, chat);
        } catch (...) {
            m_working.remove(tab.item.id);
            throw;
        }
        m_working.remove(tab.item.id);
        // remove both tests and clears the refusal, so it counts against one op only. A tab that
        // went during the wait is treated as not allowed either.
        if (m_openRefused.remove(tab.item.id) || !m_host || !m_host->item(tab.item.id))
            throw Refusal(Kind::denied, notOpened);
    }

    // Handled before the access checks, since asking for access can't depend on having it.
    if (op == QLatin1String("ask_access"))
        co_return co_await askAccess(args, chat, tab);

    const bool looks = op == QLatin1String("read") || op == QLatin1String("screenshot");
    // Access levels are ordered off, look, drive, so they can be compared with "<". An op other
    // than the two that look needs drive.
    const Access needed = looks ? Access::look : Access::drive;
    // Going to a page without Can Drive is passed to openWithAsk instead of raising the general
    // access ask below.
    if ((op == QLatin1String("navigate") || op == QLatin1String("back"))
        && m_access->access(chat.chat, addressOf(tab)) < Access::drive)
        co_return co_await openWithAsk(op, args, tab, chat);

    if (m_access->access(chat.chat, addressOf(tab)) < needed)
        co_await requestAccess(needed, QStringLiteral("To carry on with what you asked."), tab, chat);
    if (!self)
        throw Refusal(Kind::failed, closing);
    // Address and access are read again, because both may have changed while the person was being
    // asked. The answer itself is not relied on: if drive was needed and the person left it at
    // look, the second refusal below applies.
    const auto url = addressOf(tab);
    const Access now = m_access->access(chat.chat, url);
    if (now == Access::off)
        throw Refusal(Kind::off,
                      QStringLiteral("Agent access is Off for ") + browser::origin(url).value_or(QStringLiteral("this page"))
                          + QStringLiteral(" in this chat. Ask the person to set it in the tab's bar."));
    if (needed == Access::drive && now == Access::look)
        throw Refusal(
            Kind::off,
            QStringLiteral("This tab lets the agent look, not drive. Ask the person to choose Can Drive in the tab's bar."));
    // An earlier Stop no longer counts once the access checks are passed; one pressed after this
    // sets the mark again.
    m_stopped.remove(tab.item.id);

    if (op == QLatin1String("read"))
        co_return co_await read(args, tab, chat);
    if (op == QLatin1String("screenshot")) {
        // A value that isn't a boolean counts as false.
        const QJsonValue full = args.value(QStringLiteral("full_page"));
        co_return co_await screenshot(tab, chat, full.isBool() && full.toBool());
    }
    co_return co_await drive(op, args, tab, chat);
}

QCoro::Task<QJsonObject> BrowserAgent::read(QJsonObject, Tab tab, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    // The token marks this one activity, so that its delayed clearing can't remove a later one.
    const Activity activity{chatName(chat), QStringLiteral("Reading the page"), QUuid::createUuid()};
    setActivity(tab.item.id, activity);
    const QUuid itemID = tab.item.id;
    bool loaded = false;
    bool moving = false;
    QJsonValue page;
    // A page that goes on to another while it is read is read once more, from the one it went to;
    // one that keeps moving is answered as it was, and says so.
    for (int attempt = 0; attempt < 2; ++attempt) {
        loaded = co_await page_waits::waitForLoad(*tab.tab);
        if (!self)
            throw Refusal(Kind::failed, closing);
        // Taken just before the script runs and compared after it. If it was 4 and is now 5, the
        // text may belong to a page that has gone, and the loop goes round once more.
        const int committed = tab.tab->committed();
        try {
            // A refusal is passed on with its own words, while other errors become one plain
            // message. Both paths clear the activity, which would otherwise stay on show.
            page = co_await tab.tab->callScript(QStringLiteral("read"), QJsonObject());
        } catch (const Refusal &) {
            if (self)
                clearActivityLater(itemID, activity.token);
            throw;
        } catch (...) {
            if (self)
                clearActivityLater(itemID, activity.token);
            throw Refusal(Kind::failed, QStringLiteral("The page couldn't be read."));
        }
        if (!self)
            throw Refusal(Kind::failed, closing);
        // A load that never ended is no move; one that began again while it was read is.
        moving = tab.tab->committed() != committed || (loaded && tab.tab->isLoading());
        if (!moving)
            break;
    }
    // Anything but an object reads as an empty page; the page's own idea of its address is never
    // passed on, only the address the person knows the tab by.
    QJsonObject result = page.toObject();
    result.remove(QStringLiteral("url"));
    if (const auto address = tab.tab->itemURL())
        result.insert(QStringLiteral("url"), address->toString());
    // The note on moving wins when both apply, and it is added even if the page gave no text. The
    // loading note is added only to a text that is there.
    if (const QJsonValue text = result.value(QStringLiteral("text")); moving)
        result.insert(QStringLiteral("text"), keptMovingNote + QStringLiteral("\n\n") + text.toString());
    else if (!loaded && text.isString())
        result.insert(QStringLiteral("text"), stillLoadingNote + QStringLiteral("\n\n") + text.toString());
    log(QStringLiteral("Read the page"), QStringLiteral("read"), QStringLiteral("done"), itemID);
    // take removes the entry, so a refused redirect is reported by one read only.
    if (const auto refused = m_redirectsRefused.take(itemID); !refused.isEmpty())
        result.insert(QStringLiteral("redirect_refused"), refused);
    clearActivityLater(itemID, activity.token);
    co_return result;
}

// Marks the request as cancelled and answers the asks it waits on. A request that isn't waiting is
// not interrupted here; it meets the mark at its next checkStillWanted.
void BrowserAgent::cancel(const QUuid &serverID, const QString &requestID)
{
    const Date now = Clock::current().now();
    // Old marks are dropped only when another cancel comes: one of 901 seconds goes, one of 900
    // stays.
    m_cancelled.removeIf([&](const auto &entry) { return now.secondsSince(entry.value()) > keepCancelSeconds; });
    const RequestKey request{serverID, requestID};
    // Set before the replies, so that a waiter resumed by one already finds the mark.
    m_cancelled.insert(request, now);
    // A list of its own, since replies can change m_working while the loop runs.
    const QList<QUuid> tabs = m_working.keys(request);
    for (const QUuid &itemID : tabs) {
        // The ask is taken out before it is answered, so it can't be answered a second time
        // through the map, and listeners to asksChanged no longer see it.
        if (auto approval = m_approvals.take(itemID); approval.reply) {
            Q_EMIT asksChanged();
            approval.reply(false);
        }
        if (auto ask = m_accessAsks.take(itemID); ask.reply) {
            Q_EMIT asksChanged();
            ask.reply(AccessAnswer::cancelled);
        }
    }
}

// Lets go of what waits on the person here once the chat has moved: first the given request, if it
// waits on an ask, then opening questions of the chat that no request is working on. A request
// that is busy without an ask runs on to its end.
void BrowserAgent::moved(const QUuid &serverID, const QString &chatID, const std::optional<QString> &requestID)
{
    // Stays true through the replies and signals that run directly inside this call.
    m_lettingGo = true;
    if (requestID) {
        const RequestKey request{serverID, *requestID};
        const QList<QUuid> tabs = m_working.keys(request);
        const bool waits = std::any_of(tabs.begin(), tabs.end(),
                                       [&](const QUuid &id) { return m_approvals.contains(id) || m_accessAsks.contains(id); });
        if (waits) {
            // Must come before cancel: handleRequest uses this mark to turn the refusal that
            // follows into "moved to another device".
            m_movedAway.insert(request);
            cancel(serverID, *requestID);
        }
    }
    const QList<QUuid> waiting = m_approvals.keys();
    for (const QUuid &itemID : waiting) {
        const auto it = m_approvals.constFind(itemID);
        // Looked up again on each round because an earlier reply may have removed the entry. Tabs
        // in m_working belong to a request and are left to the part above.
        if (it == m_approvals.cend() || !it->opens || m_working.contains(itemID) || !m_host)
            continue;
        const auto item = m_host->item(itemID);
        if (!item || item->fromChat != chatID || item->serverID != serverID)
            continue;
        AgentTab *tab = m_host->tab(itemID);
        // Only a tab that still holds back its page is let go.
        if (!tab || !tab->waitingToOpen())
            continue;
        Approval approval = m_approvals.take(itemID);
        Q_EMIT asksChanged();
        // Recorded before the reply runs, so the mark is already there when the waiter hears
        // "false".
        m_replacedApprovals.insert(approval.id);
        if (approval.reply)
            approval.reply(false);
    }
    m_lettingGo = false;
}

std::optional<BrowserAgent::RequestKey> BrowserAgent::currentRequest(const ChatKey &chat) const
{
    const auto it = m_currentRequests.constFind(chat);
    if (it == m_currentRequests.cend())
        return std::nullopt;
    return RequestKey{chat.server, *it};
}

void BrowserAgent::checkStillWanted(const QUuid &itemID, const ChatKey &chat) const
{
    // Tested first, so a tab that was both stopped and cancelled reports the Stop.
    if (m_stopped.contains(itemID))
        throw Refusal(Kind::stopped, pressedStop);
    if (const auto current = currentRequest(chat); current && m_cancelled.contains(*current))
        throw Refusal(Kind::failed, QStringLiteral("Cancelled before it was allowed."));
}

// Polls until no matching opening question is left and then gives true, which covers allowed,
// refused and replaced alike; the caller finds out which. False means the time ran out with the
// question still there.
QCoro::Task<bool> BrowserAgent::waitForAnswer(QUuid itemID, std::optional<QUuid> approvalID, Duration timeout)
{
    QPointer<BrowserAgent> self(this);
    // Measured on uptime, so a change of the wall clock neither shortens nor lengthens the wait.
    const Duration deadline = Clock::current().uptime() + timeout;
    for (;;) {
        // True here says nothing about an answer, so callers must check their own pointer to the
        // agent next.
        if (!self)
            co_return true;
        const auto it = m_approvals.constFind(itemID);
        // With an id, the wait ends as soon as another question takes the place of this one;
        // without it, the wait goes on to the new one.
        if (it == m_approvals.cend() || !it->opens || (approvalID && it->id != *approvalID))
            co_return true;
        if (Clock::current().uptime() >= deadline)
            co_return false;
        co_await sleep(50ms);
    }
}

// ---- Tabs ----

BrowserAgent::Tab BrowserAgent::resolveTab(const std::optional<QString> &ref, const ChatKey &chat,
                                           const QList<BrowserItem> &items)
{
    if (!m_host)
        throw Refusal(Kind::failed, closing);
    std::optional<BrowserItem> found;
    if (ref) {
        // The short id is compared as well because tabRef prefers an opening id: a tab first
        // listed as "n1" that got an opening id later is still found by "n1".
        for (const BrowserItem &item : items)
            if (tabRef(item, chat.chat) == *ref || m_shortIDs.value(item.id) == *ref) {
                found = item;
                break;
            }
        if (!found)
            throw Refusal(Kind::failed,
                          QStringLiteral("This chat has no tab ") + *ref + QStringLiteral(" now: browser_tabs lists them."));
        if (!found->kind.isWeb())
            throw Refusal(Kind::failed, QStringLiteral("Tab ") + *ref + QStringLiteral(" is a document, not a web page."));
    } else {
        // Without a name, the current tab is used if it is a web page of this chat, else the last
        // web page in the list. With a web page A, then a document B that is current, A is chosen.
        if (const auto current = m_host->currentBrowserItem(chat.chat, chat.server))
            for (const BrowserItem &item : items)
                if (item.id == *current && item.kind.isWeb())
                    found = item;
        if (!found)
            for (auto it = items.crbegin(); it != items.crend(); ++it)
                if (it->kind.isWeb()) {
                    found = *it;
                    break;
                }
    }
    if (!found)
        throw Refusal(Kind::notHere, noWebTab);
    AgentTab *tab = m_host->tab(found->id);
    if (!tab)
        throw Refusal(Kind::notHere, noWebTab);
    return Tab{tab, *found};
}

QString BrowserAgent::tabRef(const BrowserItem &item, const QString &chatID)
{
    // `item` may be a copy made when the request began, so the host's own record is asked first
    // for an opening id.
    if (m_host)
        if (const auto stored = m_host->item(item.id); stored && stored->openingID)
            return *stored->openingID;
    if (item.openingID)
        return *item.openingID;
    if (const auto it = m_shortIDs.constFind(item.id); it != m_shortIDs.cend())
        return *it;
    // A new entry starts at 0, so the first tab of a chat on a server becomes "n1" and the next
    // "n2". The counter only goes up, so a number isn't given to another tab after its first one
    // closes.
    int &last = m_lastShortID[ChatKey{item.serverID, chatID}];
    ++last;
    const QString ref = QStringLiteral("n") + QString::number(last);
    m_shortIDs.insert(item.id, ref);
    return ref;
}

QJsonObject BrowserAgent::tabInfo(const BrowserItem &item, const QString &chatID)
{
    const QString ref = tabRef(item, chatID);
    // Documents are listed with "look" whatever the chat's access, and they have no page address
    // to check it against.
    if (!item.kind.isWeb())
        return {{"tab", ref}, {"kind", "document"}, {"path", item.kind.path}, {"title", item.title()}, {"access", "look"}};
    AgentTab *tab = m_host ? m_host->tab(item.id) : nullptr;
    // While the opening question stands, the address listed is the one being asked about, and the
    // access is that of the chat for it.
    if (const auto waiting = tab ? tab->waitingToOpen() : std::nullopt)
        return {{"tab", ref},
                {"kind", "web"},
                {"url", waiting->toString(QUrl::FullyEncoded)},
                {"title", ""},
                {"access", AgentAccess::rawValue(m_access->access(chatID, *waiting))},
                {"status", "waiting"}};
    return {{"tab", ref},
            {"kind", "web"},
            {"url", item.kind.url->toString(QUrl::FullyEncoded)},
            {"title", item.title()},
            {"access", AgentAccess::rawValue(m_access->access(chatID, item.kind.url))}};
}

std::optional<QUrl> BrowserAgent::addressOf(const Tab &tab) const
{
    // The live tab comes first, because the item was copied before any waits and the page may have
    // moved on since.
    if (const auto url = tab.tab ? tab.tab->itemURL() : std::nullopt)
        return url;
    return tab.item.kind.url;
}

QString BrowserAgent::chatName(const ChatKey &chat) const
{
    return m_host ? m_host->chatName(chat.chat, chat.server) : QStringLiteral("The agent");
}

// ---- Chats ----

void BrowserAgent::noteSessions(const QList<AgentAccess::ListedChat> &chats, const QUuid &serverID, bool complete)
{
    m_access->noteSessions(chats, serverID, complete);
}

void BrowserAgent::forgetChat(const QString &chatID)
{
    m_access->forget(chatID);
}

void BrowserAgent::forgetServer(const QUuid &serverID)
{
    m_access->forgetServer(serverID);
}

void BrowserAgent::moveServer(const QUuid &from, const QUuid &to)
{
    m_access->moveServer(from, to);
}

void BrowserAgent::dropTabGrants(const QString &chatID, const std::optional<QStringList> &domains,
                                 const std::optional<QStringList> &hosts)
{
    if (!m_host)
        return;
    // The ids are gathered first because the loop below removes entries from the same two maps.
    QSet<QUuid> tabs;
    for (auto it = m_openGrants.cbegin(); it != m_openGrants.cend(); ++it)
        tabs.insert(it.key());
    for (auto it = m_askNoMore.cbegin(); it != m_askNoMore.cend(); ++it)
        tabs.insert(it.key());
    for (const QUuid &itemID : tabs) {
        const auto item = m_host->item(itemID);
        if (!item || item->fromChat != chatID)
            continue;
        // No list means every grant of the tab goes, and a list takes only its own names: with
        // a.com and b.com granted, a list of a.com leaves b.com. An empty list therefore removes
        // nothing.
        if (!domains)
            m_openGrants.remove(itemID);
        else if (const auto it = m_openGrants.find(itemID); it != m_openGrants.end())
            for (const QString &d : *domains)
                it->remove(d);
        if (!hosts)
            m_askNoMore.remove(itemID);
        else if (const auto it = m_askNoMore.find(itemID); it != m_askNoMore.end())
            for (const QString &h : *hosts)
                it->remove(h);
    }
}

// ---- The person ----

void BrowserAgent::log(const QString &words, const QString &op, const QString &outcome, const QUuid &itemID)
{
    QList<LogEntry> &entries = m_logs[itemID];
    entries.append(LogEntry{QUuid::createUuid(), Clock::current().now(), op, words, outcome});
    // The oldest entries go first, so a tab's log never holds more than logLimit.
    while (entries.size() > logLimit)
        entries.removeFirst();
    Q_EMIT logChanged(itemID);
}

// Takes back driving, then ends the tab's asks and activity. Tabs that don't come from a chat are
// left alone.
void BrowserAgent::stop(const QUuid &itemID)
{
    if (!m_host)
        return;
    const auto item = m_host->item(itemID);
    if (!item || !item->fromChat)
        return;
    AgentTab *tab = item->kind.isWeb() ? m_host->tab(itemID) : nullptr;
    std::optional<QUrl> url = tab ? tab->itemURL() : std::nullopt;
    if (!url)
        url = item->kind.url;
    // Drive is lowered to look, not off, so the agent may still read the page; access already
    // below drive is left as it is.
    if (url && m_access->access(*item->fromChat, url) >= Access::drive)
        m_access->setAccess(Access::look, *url, *item->fromChat, std::nullopt, true);
    // Set before the replies for the same reason as in cancel: a resumed waiter has to find it to
    // report the Stop.
    m_stopped.insert(itemID);
    if (auto approval = m_approvals.take(itemID); approval.reply) {
        Q_EMIT asksChanged();
        approval.reply(false);
    }
    if (auto ask = m_accessAsks.take(itemID); ask.reply) {
        Q_EMIT asksChanged();
        ask.reply(AccessAnswer::stopped);
    }
    // Added with "+", not joined with "||", so that both removals run even when the first finds
    // something.
    if (m_driving.remove(itemID) + m_pointers.remove(itemID) > 0)
        Q_EMIT activityChanged();
    log(QStringLiteral("Stopped by you"), QStringLiteral("stop"), QStringLiteral("stopped"), itemID);
}

void BrowserAgent::openFromNotification(const QString &chatID)
{
    if (!m_host)
        return;
    // Access asks come first in the list, so they win when the chat has both kinds waiting.
    QList<QUuid> asking = m_accessAsks.keys();
    asking += m_approvals.keys();
    for (const QUuid &itemID : asking)
        if (const auto item = m_host->item(itemID); item && item->fromChat == chatID) {
            m_host->revealTab(chatID, *item);
            return;
        }
    // No ask is there yet, so the time is kept and revealAsk can show the tab if one comes soon
    // enough.
    m_openedFromNotification.insert(chatID, Clock::current().now());
}

void BrowserAgent::revealAsk(const QString &chatID, const BrowserItem &item)
{
    const auto it = m_openedFromNotification.find(chatID);
    if (it == m_openedFromNotification.end() || Clock::current().now().secondsSince(*it) >= revealWindowSeconds)
        return;
    // Used up here, so one opened notification brings up one ask at most.
    m_openedFromNotification.erase(it);
    if (m_host)
        m_host->revealTab(chatID, item);
}

void BrowserAgent::setActivity(const QUuid &itemID, const Activity &activity)
{
    m_driving.insert(itemID, activity);
    m_lastDriven.insert(itemID, Clock::current().now());
    Q_EMIT activityChanged();
}

void BrowserAgent::pointAt(const QUuid &itemID, const QPointF &point)
{
    // A point the page measured badly is not drawn; one off the page is drawn at its edge.
    if (!qIsFinite(point.x()) || !qIsFinite(point.y()))
        return;
    // Points are fractions of the page: (1.2, 0.5) is drawn at (1.0, 0.5).
    const QPointF at(std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0));
    // contains is needed because value() gives (0, 0) for a tab without a pointer, and a first
    // point in that corner would look unchanged.
    if (m_pointers.contains(itemID) && m_pointers.value(itemID) == at)
        return;
    m_pointers.insert(itemID, at);
    Q_EMIT activityChanged();
}

void BrowserAgent::clearActivityLater(const QUuid &itemID, const QUuid &token)
{
    QPointer<BrowserAgent> self(this);
    startTask("clearing the agent's activity", [self, itemID, token](TaskHandle handle) -> QCoro::Task<void> {
        try {
            // A cancelled sleep falls through, so the activity is then cleared at once and not
            // left standing.
            co_await sleep(6s, handle);
        } catch (const TaskCancelled &) {
        }
        if (!self)
            co_return;
        const auto it = self->m_driving.constFind(itemID);
        // If a new activity began 3 seconds after this call, it has another token, and this task
        // leaves it and its pointer alone at 6 seconds.
        if (it == self->m_driving.cend() || it->token != token)
            co_return;
        self->m_driving.remove(itemID);
        self->m_pointers.remove(itemID);
        Q_EMIT self->activityChanged();
    });
}

std::optional<QString> BrowserAgent::redirectRefused(const QUuid &itemID) const
{
    const auto it = m_redirectsRefused.constFind(itemID);
    return it == m_redirectsRefused.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<Date> BrowserAgent::lastDriven(const QUuid &itemID) const
{
    const auto it = m_lastDriven.constFind(itemID);
    return it == m_lastDriven.cend() ? std::nullopt : std::optional<Date>(*it);
}

AgentTab *BrowserAgent::tabOf(const QUuid &itemID) const
{
    return m_host ? m_host->tab(itemID) : nullptr;
}

bool BrowserAgent::isAsking(const QUuid &itemID) const
{
    return m_approvals.contains(itemID) || m_accessAsks.contains(itemID);
}

std::optional<BrowserAgent::Ask> BrowserAgent::waitingAsk(const QUuid &itemID) const
{
    // An approval is given before an access ask when the tab has both.
    if (const auto it = m_approvals.find(itemID); it != m_approvals.end())
        return Ask(*it);
    if (const auto it = m_accessAsks.find(itemID); it != m_accessAsks.end())
        return Ask(*it);
    return std::nullopt;
}

void BrowserAgent::putAsk(const Ask &ask)
{
    // The maps are keyed by tab, so a tab has at most one ask of each kind and a new one takes the
    // place of the old.
    if (const auto *access = std::get_if<AccessAsk>(&ask))
        m_accessAsks.insert(access->itemID, *access);
    else
        m_approvals.insert(std::get<Approval>(ask).itemID, std::get<Approval>(ask));
    Q_EMIT asksChanged();
}

void BrowserAgent::endAsk(const QUuid &askID)
{
    // Matches the ask's own id, not the tab, so a newer ask on the same tab stays. The entry is
    // only removed; its reply isn't called here.
    const qsizetype gone = m_accessAsks.removeIf([&](const auto &entry) { return entry.value().id == askID; })
        + m_approvals.removeIf([&](const auto &entry) { return entry.value().id == askID; });
    if (gone > 0)
        Q_EMIT asksChanged();
}
