/*
 * Gathers the browser agent's waiting asks that belong to one chat and gives them to QML as rows,
 * with actions and keys that answer them. The model is aimed at a chat and server, either directly
 * or through a browser page whose item names them, and watch() turns the stores' signals into
 * changed(). The asks are collected again on each read, in one fixed order, so rows, answers and
 * keys agree on which comes first. Answers go through the reply functions that the asks carry.
 * While asks wait, a one-second timer keeps the time left moving.
 */
#include "chat/panes/views/WaitingTrayModel.h"

#include "app/model/AppModel.h"
#include "browser/AgentMarks.h"
#include "browser/BrowserItemStore.h"
#include "browser/SiteKeys.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "servers/views/EngineApp.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The result refers into the ask itself, so it may be used only as long as that ask lives. An
// approval without a site gets the static empty string, which outlives the call.
const QString &askSite(const BrowserAgent::Ask &ask)
{
    static const QString none;
    if (const auto *access = std::get_if<BrowserAgent::AccessAsk>(&ask))
        return access->site;
    const auto &site = std::get<BrowserAgent::Approval>(ask).site;
    return site ? *site : none;
}

QString askSymbol(const BrowserAgent::Ask &ask)
{
    const auto *access = std::get_if<BrowserAgent::AccessAsk>(&ask);
    if (!access)
        return agent_marks::opSymbol(std::get<BrowserAgent::Approval>(ask).op);
    switch (access->access) {
    case BrowserAgent::Access::look:
        return QStringLiteral("eye");
    case BrowserAgent::Access::drive:
        return QStringLiteral("hand.point.up.left.fill");
    case BrowserAgent::Access::driveAny:
        return QStringLiteral("globe");
    case BrowserAgent::Access::off:
        break;
    }
    // Reached for off and for any value that no case names.
    return QStringLiteral("eye.slash");
}

// The colour of a row's symbol: blue to look, green to drive, orange for an act.
QString askTint(const BrowserAgent::Ask &ask)
{
    const auto *access = std::get_if<BrowserAgent::AccessAsk>(&ask);
    if (!access)
        return QStringLiteral("orange");
    switch (access->access) {
    case BrowserAgent::Access::look:
        return QStringLiteral("blue");
    case BrowserAgent::Access::drive:
    case BrowserAgent::Access::driveAny:
        return QStringLiteral("green");
    case BrowserAgent::Access::off:
        break;
    }
    return QStringLiteral("secondary");
}

} // namespace

WaitingTrayModel::WaitingTrayModel(QObject *parent) : QObject(parent)
{
    // Connected in the constructor and so run before slots that views connect later: when they
    // hear of a change, the time the first ask arrived is already noted.
    connect(this, &WaitingTrayModel::changed, this, &WaitingTrayModel::noteTop);
}

WaitingTrayModel::~WaitingTrayModel()
{
    if (m_ticking)
        m_ticking->cancel();
}

// Runs a chain of one-second timers, each of which starts the next. The chain ends by itself when
// a tick finds no asks, and noteTop() starts it again when a new first ask appears. The test of
// m_ticking keeps two chains from running side by side.
void WaitingTrayModel::keepTicking()
{
    if (m_ticking || !shown())
        return;
    Clock &clock = Clock::current();
    QPointer<WaitingTrayModel> self(this);
    m_ticking = ClockTimer(clock, clock.schedule(1s, [self] {
        if (!self)
            return;
        // Has to be cleared before keepTicking() is called again, or its first test would see a
        // running timer and the chain would stop after one tick.
        self->m_ticking.reset();
        ++self->m_tick;
        Q_EMIT self->ticked();
        self->keepTicking();
    }));
}

// Cuts off parts of a second and pads the seconds to two digits: 95.8 seconds left give "1:35
// left", and 9.8 give "0:09 left". An ask past its time stays at "0:00 left" instead of going
// negative.
QString WaitingTrayModel::timeLeftText(const Date &asked, const Date &now)
{
    const int left = int(std::max(0.0, askSeconds - now.secondsSince(asked)));
    return tr("%1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
}

// Runs from 1 for a fresh ask down to 0, so 0.5 means half the time is gone. The upper limit
// matters when the clock is set back and the ask seems to lie in the future.
double WaitingTrayModel::timeLeftShare(const Date &asked, const Date &now)
{
    return std::clamp((askSeconds - now.secondsSince(asked)) / askSeconds, 0.0, 1.0);
}

// Takes the "asked" number of a row, in seconds from the reference date. All three values use the
// same reading of the clock, so they cannot disagree; "late" holds for the last 30 seconds and
// after the time has run out. Views have to call this again on ticked(), since the rows do not
// change with time.
QVariantMap WaitingTrayModel::timeLeft(double asked) const
{
    const Date at = Date::fromReference(asked);
    const Date now = Clock::current().now();
    return {
        {"text", timeLeftText(at, now)}, {"share", timeLeftShare(at, now)}, {"late", askSeconds - now.secondsSince(at) <= 30}};
}

void WaitingTrayModel::componentComplete()
{
    watch();
    Q_EMIT changed();
}

// With a null app, watch() looks for the app itself.
void WaitingTrayModel::setApp(AppModel *app)
{
    m_app = app;
    watch();
    Q_EMIT changed();
}

void WaitingTrayModel::setChatID(const QString &id)
{
    if (id == m_chatID)
        return;
    m_chatID = id;
    // While an item is set, watch() lets followItem() write the chat and server that the item
    // names over the one set here.
    watch();
    Q_EMIT changed();
}

QString WaitingTrayModel::itemID() const
{
    return m_itemID.isNull() ? QString() : uuidText(m_itemID);
}

void WaitingTrayModel::setItemID(const QString &id)
{
    const QUuid item(id);
    if (item == m_itemID)
        return;
    m_itemID = item;
    watch();
    Q_EMIT changed();
}

// Takes the chat and server from the page's item. A page that no chat opened, or whose item is
// gone, leaves both empty, and asks() then answers with an empty list.
void WaitingTrayModel::followItem()
{
    if (m_itemID.isNull() || !m_app)
        return;
    const auto item = m_app->browserItems().item(m_itemID);
    m_chatID = item && item->fromChat ? *item->fromChat : QString();
    m_serverID = item && item->fromChat ? item->serverID : QUuid();
}

QString WaitingTrayModel::serverID() const
{
    return m_serverID.isNull() ? QString() : uuidText(m_serverID);
}

void WaitingTrayModel::setServerID(const QString &id)
{
    const QUuid server(id);
    if (server == m_serverID)
        return;
    m_serverID = server;
    watch();
    Q_EMIT changed();
}

void WaitingTrayModel::setWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT changed();
}

void WaitingTrayModel::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

void WaitingTrayModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app)
        return;
    auto changedNow = [this] { Q_EMIT changed(); };
    if (!m_itemID.isNull()) {
        // The page's chat or server may change with its item.
        followItem();
        // Connected before the server is tested below. A page may have no chat yet, and this
        // signal is how the model learns of one later.
        m_watches << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, [this] {
            const QString chat = m_chatID;
            const QUuid server = m_serverID;
            followItem();
            // Only a new chat or server needs new connections, because the old ones belong to the
            // former server's connection.
            if (chat != m_chatID || server != m_serverID)
                watch();
            Q_EMIT changed();
        });
    }
    if (m_serverID.isNull())
        return;
    m_watches << connect(&m_app->browserAgent(), &BrowserAgent::asksChanged, this, changedNow)
              << connect(&m_app->chatOpenings(), &ChatOpenings::panesChanged, this, changedNow)
              << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, changedNow)
              << connect(&m_app->connection(m_serverID), &ServerConnection::terminalsListChanged, this, changedNow);
}

// Builds the rows in three steps: asks in the chat's own tabs by tab order, then asks in pages the
// chat opened that are not among those tabs, and last the ask in the looked-at tab moved to the
// front. The first entry is the one that the keys answer.
QList<WaitingTrayModel::Entry> WaitingTrayModel::collectAsks(AppModel &app, const QString &chatID, const QUuid &serverID,
                                                             const std::optional<ChatOpening> &lookingAt)
{
    const BrowserAgent &agent = app.browserAgent();
    if (agent.approvals().isEmpty() && agent.accessAsks().isEmpty())
        return {};
    QList<Entry> out;
    QSet<QUuid> seen;
    const QList<ChatOpening> tabs = app.openingsOfChat(chatID, serverID).tabs;
    // The index counts tabs of every kind, so the number matches the tab's place in the tray: a
    // page after two terminals is tab 3.
    for (int p = 0; p < tabs.size(); ++p) {
        const ChatOpening &opening = tabs[p];
        if (opening.kind != ChatOpening::Kind::browser)
            continue;
        if (const auto ask = agent.waitingAsk(opening.itemID)) {
            seen.insert(opening.itemID);
            // An empty lookingAt equals no opening, so no entry is marked as this tab when the
            // person is looking at none.
            out << Entry{*ask, opening, p + 1, lookingAt == opening};
        }
    }
    // Tabs the chat opened that are not among its tabs, by the text of their ids.
    QSet<QUuid> rest;
    // Approvals and access asks are keyed by page. Putting both into one set gives a page with
    // both kinds a single entry, and waitingAsk() picks which of them is shown.
    for (auto it = agent.approvals().begin(); it != agent.approvals().end(); ++it)
        rest.insert(it.key());
    for (auto it = agent.accessAsks().begin(); it != agent.accessAsks().end(); ++it)
        rest.insert(it.key());
    QList<QUuid> others(rest.begin(), rest.end());
    others.removeIf([&](const QUuid &id) { return seen.contains(id); });
    // A QSet has no dependable order, so without sorting the rows could change places from one
    // read to the next, and with them the ask that a key answers.
    std::sort(others.begin(), others.end(), [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
    for (const QUuid &id : others) {
        const auto item = app.browserItems().item(id);
        // The agent's asks cover all chats. This keeps only pages that still exist and that this
        // chat opened.
        if (!item || item->fromChat != chatID)
            continue;
        if (const auto ask = agent.waitingAsk(id))
            out << Entry{*ask, ChatOpening::browser(item->serverID, id), std::nullopt, false};
    }
    // Keeps the order within both groups: with asks in tabs 1, 2 and 3 and the person looking at
    // tab 2, the result is 2, 1, 3.
    std::stable_partition(out.begin(), out.end(), [](const Entry &entry) { return entry.thisTab; });
    return out;
}

// Up to three asks are listed whole. From four on, the folded tray lists the first and counts the
// rest, so five asks give one row and 4 hidden. The expanded tray lists them all and hides none.
std::pair<QList<WaitingTrayModel::Entry>, int> WaitingTrayModel::shownAsks(const QList<Entry> &asks, bool expanded)
{
    if (asks.size() < 4 || expanded)
        return {asks, 0};
    return {asks.mid(0, 1), int(asks.size()) - 1};
}

QString WaitingTrayModel::waitingTitle(int count)
{
    return count == 1 ? tr("Waiting for you: %1 browser request").arg(count)
                      : tr("Waiting for you: %1 browser requests").arg(count);
}

// An ask in tab 3 gives "Tab 3 · " and then the site. A page outside the chat's tabs has no number
// and shows the site alone, and with neither the text is empty.
QString WaitingTrayModel::whereText(const Entry &entry)
{
    QStringList parts;
    if (entry.thisTab)
        parts << tr("This tab");
    else if (entry.number)
        parts << tr("Tab %1").arg(*entry.number);
    if (!askSite(entry.ask).isEmpty())
        parts << askSite(entry.ask);
    return parts.join(QStringLiteral(" · "));
}

// An approval that carries an address is titled by its leading words and the shortened address.
// Other asks use their question.
QString WaitingTrayModel::title(const Entry &entry)
{
    if (const auto *approval = std::get_if<BrowserAgent::Approval>(&entry.ask); approval && approval->address)
        return approval->address->first + QLatin1Char(' ') + browser::shortAddress(approval->address->second, 36)
            + QLatin1Char('?');
    return question(entry);
}

QString WaitingTrayModel::onlyHereTip(const Entry &entry)
{
    const QString site = askSite(entry.ask);
    return tr("On %1, until this tab closes. Payments always ask.").arg(site.isEmpty() ? tr("this site") : site);
}

// Tells the agent which page the person has just acted on. The answering, showing, only-here and
// stopping actions each call it before their own step, so the agent knows the page before the
// result arrives.
void WaitingTrayModel::used(AppModel *app, const Entry &entry)
{
    if (app && entry.opening.kind == ChatOpening::Kind::browser)
        app->browserAgent().reportActive(entry.opening.itemID, true);
}

QString WaitingTrayModel::question(const Entry &entry)
{
    if (const auto *access = std::get_if<BrowserAgent::AccessAsk>(&entry.ask))
        return access->words;
    return std::get<BrowserAgent::Approval>(entry.ask).words + QLatin1Char('?');
}

// An access ask gives its reason followed by the sign-in hint, or the hint alone. An approval
// gives only its reason with a capital first letter, so "to read prices" becomes "To read prices",
// and stays empty without one.
QString WaitingTrayModel::detail(const Entry &entry)
{
    const QString signIn = tr("Sign in first if you need to.");
    if (const auto *access = std::get_if<BrowserAgent::AccessAsk>(&entry.ask))
        return access->why.isEmpty() ? signIn : access->why + QLatin1Char(' ') + signIn;
    const auto &why = std::get<BrowserAgent::Approval>(entry.ask).why;
    if (!why || why->isEmpty())
        return {};
    return why->left(1).toUpper() + why->mid(1);
}

// Needs an app: asks() tests for it before calling. A model aimed at a page counts that page as
// looked at; otherwise it is the front tab, and only while the pane is shown.
std::optional<ChatOpening> WaitingTrayModel::lookedAt() const
{
    if (!m_itemID.isNull())
        return ChatOpening::browser(m_serverID, m_itemID);
    const ChatPane pane = m_app->openingsOfChat(m_chatID, m_serverID);
    return pane.shown ? pane.front() : std::nullopt;
}

QList<WaitingTrayModel::Entry> WaitingTrayModel::asks() const
{
    if (!m_app || m_serverID.isNull() || m_chatID.isEmpty())
        return {};
    const BrowserAgent &agent = m_app->browserAgent();
    if (agent.approvals().isEmpty() && agent.accessAsks().isEmpty())
        return {};
    return collectAsks(*m_app, m_chatID, m_serverID, lookedAt());
}

bool WaitingTrayModel::shown() const
{
    return !asks().isEmpty();
}

// Only plain values go into a row. The reply functions stay in the entry, and the actions find
// that entry again by the row's "id".
QVariantList WaitingTrayModel::rows() const
{
    QVariantList out;
    for (const Entry &entry : shownAsks(asks(), m_expanded).first) {
        const auto *approval = std::get_if<BrowserAgent::Approval>(&entry.ask);
        QVariantMap row{{"id", entry.opening.id()},
                        {"kind", approval ? "approval" : "access"},
                        {"symbol", askSymbol(entry.ask)},
                        {"tint", askTint(entry.ask)},
                        {"whereText", whereText(entry)},
                        {"thisTab", entry.thisTab},
                        {"title", title(entry)},
                        {"question", question(entry)},
                        {"detail", detail(entry)},
                        {"asked", std::visit([](const auto &a) { return a.asked.secondsSinceReferenceDate; }, entry.ask)},
                        {"canStop", approval != nullptr},
                        {"onlyHere", approval && approval->onlyHere != nullptr},
                        {"onlyHereTip", onlyHereTip(entry)},
                        {"opens", approval && approval->opens}};
        if (approval && approval->address) {
            // One line shows the host whole and cuts the path in its middle.
            const auto [host, path] = browser::shortAddress(approval->address->second);
            const bool slash = path.startsWith(QLatin1Char('/'));
            row.insert("lead", approval->address->first);
            // The line ends in one question mark, placed after the path if there is one and after
            // the host if not. The path "/orders/7" gives the host with "/" and then "orders/7?".
            // An empty path gives the host with "?", and a path without a leading slash leaves the
            // host bare.
            row.insert("host", host + (slash ? QStringLiteral("/") : path.isEmpty() ? QStringLiteral("?") : QString()));
            row.insert("path", path.isEmpty() ? QString() : (slash ? path.mid(1) : path) + QLatin1Char('?'));
        }
        out << row;
    }
    return out;
}

QString WaitingTrayModel::moreLabel() const
{
    const auto [listed, hidden] = shownAsks(asks(), m_expanded);
    // The sum is the number of all asks, the same in both states, so the button stays when the
    // tray unfolds. Five asks read "4 more waiting" when folded.
    if (listed.size() + hidden < 4)
        return {};
    return m_expanded ? tr("Show Less") : tr("%1 more waiting").arg(hidden);
}

// Searches the asks as they are now, so a click on a row whose page no longer has an ask finds
// nothing and has no effect.
std::optional<WaitingTrayModel::Entry> WaitingTrayModel::entry(const QString &openingID) const
{
    for (const Entry &entry : asks())
        if (entry.opening.id() == openingID)
            return entry;
    return std::nullopt;
}

void WaitingTrayModel::answer(const QString &openingID, bool allow)
{
    if (const auto found = entry(openingID))
        answerEntry(*found, allow);
}

// Works on the caller's copy of the ask, so the agent may end the ask during the reply without
// taking it away from here. An ask without a reply function is left unanswered.
void WaitingTrayModel::answerEntry(const Entry &entry, bool allow)
{
    used(m_app, entry);
    // The agent ends the ask when its reply comes; the row leaves with it.
    if (const auto *access = std::get_if<BrowserAgent::AccessAsk>(&entry.ask)) {
        if (access->reply)
            access->reply(allow ? BrowserAgent::AccessAnswer::allowed : BrowserAgent::AccessAnswer::denied);
    } else if (const auto &reply = std::get<BrowserAgent::Approval>(entry.ask).reply) {
        reply(allow);
    }
}

namespace {
QUuid waitingAskID(const BrowserAgent::Ask &ask)
{
    return std::visit([](const auto &a) { return a.id; }, ask);
}
} // namespace

// Notes when the present first ask became first, for the delay in handleKey(). It compares the
// ask's own id, not the page's, so a new ask in the same tab starts the delay afresh. While the
// first ask stays the same the time is left alone; otherwise each unrelated change would push the
// delay back.
void WaitingTrayModel::noteTop()
{
    const QList<Entry> all = asks();
    const std::optional<QUuid> top = all.isEmpty() ? std::nullopt : std::optional<QUuid>(waitingAskID(all.first().ask));
    if (top == m_topID)
        return;
    m_topID = top;
    m_topSince = Clock::current().uptime();
    keepTicking();
}

// The filter sits on the window, so it sees a key press before the focused item does. It is taken
// off the old window first, or keys pressed there would still answer asks.
void WaitingTrayModel::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

bool WaitingTrayModel::eventFilter(QObject *watched, QEvent *event)
{
    // The type first, and the window compared as a plain object: a filter also sees the events of
    // an object being destroyed, which is no longer a window to cast to.
    if (event->type() == QEvent::KeyPress && watched == static_cast<QObject *>(m_window.data())) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key->key(), key->modifiers(), key->isAutoRepeat(), takesTyping(m_window->activeFocusItem())))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Answers the first ask by key: Escape denies and Return or Enter allows. True means that the key
// is used up; false lets it go on to the window as usual. Repeats from a held key are ignored,
// since each one could otherwise answer the next ask in line.
bool WaitingTrayModel::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool typing)
{
    const QList<Entry> all = asks();
    if (all.isEmpty() || autoRepeat || typing)
        return false;
    // The keypad flag is not in this list, because the keypad's Enter carries it and should count
    // as Enter.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const Entry &top = all.first();
    // Denying comes before the money test and the delay, so Escape works at once on any ask.
    if (key == Qt::Key_Escape) {
        answerEntry(top, false);
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // An ask that involves money is answered by hand; a new first ask waits a second, so that a
    // Return meant for something else does not allow it.
    if (const auto *approval = std::get_if<BrowserAgent::Approval>(&top.ask); approval && approval->money)
        return false;
    // For an ask that became first at uptime 10.0, a Return at 10.6 is passed on and one at 11.0
    // allows it.
    if (!m_topSince || toSeconds(Clock::current().uptime() - *m_topSince) < 1.0)
        return false;
    answerEntry(top, true);
    return true;
}

// Tells whether the focused item wants keys for itself, in which case handleKey() leaves them
// alone.
bool WaitingTrayModel::takesTyping(const QQuickItem *focus)
{
    if (!focus)
        return false;
    // Focus inside a web page can lie on an inner item of the web view, so the parents are
    // searched too. Types are compared by name, which needs none of their headers and also matches
    // types derived from them.
    for (const QQuickItem *item = focus; item; item = item->parentItem())
        if (item->inherits("QQuickWebEngineView"))
            return true;
    // Read-only text can hold the focus for selecting and copying, but nothing is typed into it,
    // so the keys still answer asks.
    if (focus->inherits("QQuickTextEdit") || focus->inherits("QQuickTextInput"))
        return !focus->property("readOnly").toBool();
    return focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
}

void WaitingTrayModel::showTab(const QString &openingID)
{
    const auto found = entry(openingID);
    if (!found || !m_app)
        return;
    used(m_app, *found);
    const ChatOpening opening = found->opening;
    // An ask can come from a page that is not among the chat's tabs; this puts that page into the
    // pane.
    m_app->chatOpenings().updatePane(m_serverID, m_chatID, [&](ChatPane &pane) { pane.add(opening); });
}

void WaitingTrayModel::allowOnlyHere(const QString &openingID)
{
    const auto found = entry(openingID);
    const auto *approval = found ? std::get_if<BrowserAgent::Approval>(&found->ask) : nullptr;
    // An access ask, or an approval that does not offer this choice, ends here. The row's
    // "onlyHere" value tells the view the same in advance.
    if (!approval || !approval->onlyHere)
        return;
    used(m_app, *found);
    approval->onlyHere();
}

void WaitingTrayModel::stop(const QString &openingID)
{
    const auto found = entry(openingID);
    if (!found || !m_app)
        return;
    used(m_app, *found);
    // Goes by the id of the page, which both kinds of ask carry, and not by the id of the ask.
    m_app->browserAgent().stop(std::visit([](const auto &a) { return a.itemID; }, found->ask));
}
