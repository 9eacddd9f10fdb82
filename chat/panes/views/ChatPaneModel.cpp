/*
 * Presents one chat's side pane to QML as values worked out afresh on each read from the app's
 * stores. The chat and server ids choose the target, and watch() ties the stores' signals to
 * changed(), which makes bindings read again and refills the keyed tab list. Actions on a tab take
 * its id, look it up among the chat's present openings and hand the work to the app model or a
 * store, whose signals then bring the result back here. Layout choices start a spring first and
 * compare the pane's shape before and after, so that the spring stays on only when something
 * moved.
 */
#include "chat/panes/views/ChatPaneModel.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/panes/PaneSplit.h"
#include "chat/reply/ReplyLinkHandler.h"
#include "chat/window/ChatTrayFitting.h"
#include "chat/window/TabStripLayout.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FileWords.h"
#include "files/FilesItemStore.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "browser/DefaultBrowser.h"
#include "browser/WebsiteData.h"
#include "servers/views/EngineApp.h"
#include "ui/KeyedList.h"
#include "ui/model/Motion.h"
#include "ui/model/PaneLayoutState.h"

#include <QFile>

#include <cmath>
#include <tuple>

namespace {

const QUrl blankPage(QStringLiteral("about:blank"));

// These words are the "kind" values the views match on, so they are not translated. A value that
// no case names gives an empty kind.
QString kindText(ChatOpening::Kind kind)
{
    switch (kind) {
    case ChatOpening::Kind::terminal:
        return QStringLiteral("terminal");
    case ChatOpening::Kind::files:
        return QStringLiteral("files");
    case ChatOpening::Kind::browser:
        return QStringLiteral("browser");
    }
    return {};
}

// The page address shown outside the app: a web page other than about:blank.
std::optional<QUrl> webAddressOfTab(const ChatOpening &opening, AppModel &app)
{
    if (opening.kind != ChatOpening::Kind::browser)
        return std::nullopt;
    // The order of the tests matters: kind.url is read through only once the item is known to
    // exist and isWeb() holds. An opening whose item is gone counts as having no address.
    const auto item = app.browserItems().item(opening.itemID);
    if (!item || !item->kind.isWeb() || *item->kind.url == blankPage)
        return std::nullopt;
    return item->kind.url;
}

} // namespace

ChatPaneModel::ChatPaneModel(QObject *parent) : QObject(parent), m_tabList(new KeyedList(this))
{
    // Slots run in the order they were connected, and this one is connected in the constructor.
    // The keyed list is therefore up to date before slots that views connect later hear of the
    // same change.
    connect(this, &ChatPaneModel::changed, this, [this] { m_tabList->setEntries(tabs()); });
}

// QML calls this once the initial properties are set. watch() looks for the app again if no setter
// found one, and the emit brings the tab list level even when no id was bound.
void ChatPaneModel::componentComplete()
{
    watch();
    Q_EMIT changed();
}

void ChatPaneModel::setChatID(const QString &id)
{
    if (id == m_chatID)
        return;
    m_chatID = id;
    // Watching again comes before the signals, so that slots which read the model at once already
    // find the app looked up.
    watch();
    Q_EMIT targetChanged();
    Q_EMIT changed();
}

QString ChatPaneModel::serverID() const
{
    return m_serverID.isNull() ? QString() : uuidText(m_serverID);
}

void ChatPaneModel::setServerID(const QString &id)
{
    // Text that does not parse becomes the null id and acts like clearing the server: watch()
    // stops after disconnecting and openings() comes out empty. Comparing parsed ids also makes
    // two spellings of one id equal, such as upper and lower case.
    const QUuid server(id);
    if (server == m_serverID)
        return;
    m_serverID = server;
    watch();
    Q_EMIT targetChanged();
    Q_EMIT changed();
}

// Connects the stores for the present target and may be called again whenever that target changes.
// The old connections go first; otherwise each change of chat or server would add another set, and
// one store signal would emit changed() several times. The slots do not look at what changed, so
// news about another chat also makes this model read again.
void ChatPaneModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app || m_serverID.isNull())
        return;
    auto changedNow = [this] { Q_EMIT changed(); };
    ChatOpenings &store = m_app->chatOpenings();
    m_watches << connect(&store, &ChatOpenings::panesChanged, this, changedNow)
              << connect(&store, &ChatOpenings::notesChanged, this, changedNow)
              << connect(&store, &ChatOpenings::paneWidthChanged, this, changedNow)
              << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, changedNow)
              << connect(&m_app->fileItems(), &FilesItemStore::itemsChanged, this, changedNow)
              << connect(&m_app->browserAgent(), &BrowserAgent::asksChanged, this, changedNow);
    // Terminal titles come from the connection's terminal list, so the tabs have to be built again
    // when that list changes.
    ServerConnection &connection = m_app->connection(m_serverID);
    m_watches << connect(&connection, &ServerConnection::terminalsListChanged, this, changedNow)
              << connect(&connection, &ServerConnection::sessionsChanged, this, changedNow);
}

// Returns a list of its own, in tray order, so a caller can go on looping over it while its
// actions change the store.
QList<ChatOpening> ChatPaneModel::openings() const
{
    if (!m_app || m_serverID.isNull())
        return {};
    return m_app->openingsOfChat(m_chatID, m_serverID).tabs;
}

// Ids come from the views and may name a tab that has closed since. The empty answer then makes
// the calling action do nothing.
std::optional<ChatOpening> ChatPaneModel::opening(const QString &id) const
{
    for (const auto &tab : openings())
        if (tab.id() == id)
            return tab;
    return std::nullopt;
}

// Terminals and files views are titled with their server's name. A generic word stands in while
// the terminal or item cannot be found, so a tab still has a title before the terminal list has
// arrived.
QString ChatPaneModel::openingTitle(const ChatOpening &opening, AppModel &app)
{
    const auto server = app.store().server(opening.serverID);
    const QString serverName = server ? server->name : tr("Server");
    QString title;
    switch (opening.kind) {
    case ChatOpening::Kind::terminal: {
        title = tr("Terminal");
        for (const auto &terminal : app.connection(opening.serverID).terminals())
            if (terminal.id == opening.terminalID) {
                title = terminal.title;
                break;
            }
        break;
    }
    case ChatOpening::Kind::files: {
        const auto item = app.fileItems().item(opening.itemID);
        title = item ? item->title() : tr("Files");
        break;
    }
    case ChatOpening::Kind::browser: {
        const auto item = app.browserItems().item(opening.itemID);
        // Pages return here, ahead of the step that adds the server's name.
        return item ? item->title() : tr("Page");
    }
    }
    // The server's name is left out when the title already holds it in any letter case. On a
    // server called Studio, "build" becomes "build · Studio", while "studio logs" stays as it is.
    if (title.contains(serverName, Qt::CaseInsensitive))
        return title;
    return title + QStringLiteral(" · ") + serverName;
}

QString ChatPaneModel::openingSymbol(const ChatOpening &opening, AppModel &app)
{
    switch (opening.kind) {
    case ChatOpening::Kind::terminal:
        return QStringLiteral("apple.terminal");
    case ChatOpening::Kind::files:
        return QStringLiteral("folder");
    case ChatOpening::Kind::browser: {
        const auto item = app.browserItems().item(opening.itemID);
        // A page whose item is gone gets the same globe as a web page, so kind.path is read only
        // for an existing item that shows a file.
        if (!item || item->kind.isWeb())
            return QStringLiteral("globe");
        // Section -1 is the text after the last slash: "docs/2/plan.pdf" gives "plan.pdf".
        return fileSymbol(item->kind.path.section(QLatin1Char('/'), -1));
    }
    }
    return QStringLiteral("globe");
}

// Terminals, files views and pages that show a file can move, and so can a page whose item is
// gone. A web page can move only when localPort() finds a port in its address.
bool ChatPaneModel::canMoveToServer(const ChatOpening &opening, AppModel &app)
{
    if (opening.kind != ChatOpening::Kind::browser)
        return true;
    const auto item = app.browserItems().item(opening.itemID);
    if (!item || !item->kind.isWeb())
        return true;
    return ReplyLinkHandler::localPort(*item->kind.url).has_value();
}

// Answers true only on a positive report. An unknown busy state, an ended terminal whose busy flag
// is still set, and a terminal missing from the list all count as nothing running, so close() then
// goes ahead without the question.
bool ChatPaneModel::programRunning(const ChatOpening &opening, AppModel &app)
{
    if (opening.kind != ChatOpening::Kind::terminal)
        return false;
    for (const auto &terminal : app.connection(opening.serverID).terminals())
        if (terminal.id == opening.terminalID)
            return terminal.busy.value_or(false) && !terminal.isEnded();
    return false;
}

QString ChatPaneModel::defaultBrowserName()
{
    return browser::defaultBrowserName();
}

QVariantList ChatPaneModel::tabs() const
{
    QVariantList out;
    if (!m_app)
        return out;
    const QList<ChatOpening> all = openings();
    const ChatPane pane = m_app->openingsOfChat(m_chatID, m_serverID);
    // Stays empty while the pane is hidden. The comparison of an empty optional with i below is
    // false, so no tab is marked as front then.
    std::optional<int> frontIndex;
    if (pane.shown)
        if (const auto f = pane.front())
            frontIndex = int(all.indexOf(*f));
    for (int i = 0; i < all.size(); ++i) {
        const ChatOpening &o = all[i];
        const auto web = webAddressOfTab(o, *m_app);
        const bool movable = canMoveToServer(o, *m_app);
        // Clearing and moving both hang on localPort(), so a web page offers one or the other. A
        // page with a local port gets openInBrowser, moveToServer, close; one without gets
        // openInBrowser, clearSiteData, close. With two or more tabs closeOthers follows.
        QStringList menu;
        if (web) {
            menu << QStringLiteral("openInBrowser");
            if (!ReplyLinkHandler::localPort(*web))
                menu << QStringLiteral("clearSiteData");
        }
        if (movable)
            menu << QStringLiteral("moveToServer");
        menu << QStringLiteral("close");
        if (all.size() > 1)
            menu << QStringLiteral("closeOthers");
        QVariantMap tab{{"id", o.id()},
                        {"kind", kindText(o.kind)},
                        {"title", openingTitle(o, *m_app)},
                        {"symbol", openingSymbol(o, *m_app)},
                        {"front", frontIndex == i},
                        {"divider", ChatTrayFitting::dividerAfter(i, int(all.size()), frontIndex)},
                        {"canMoveToServer", movable},
                        {"menu", menu},
                        {"serverID", uuidText(o.serverID)},
                        {"terminalID", o.terminalID},
                        {"itemID", o.itemID.isNull() ? QString() : uuidText(o.itemID)},
                        {"address", web ? web->toString() : QString()},
                        {"clearSiteLabel", web ? WebsiteData::clearSiteLabel(*web).value_or(QString()) : QString()},
                        {"clearSiteTitle", web ? WebsiteData::clearSiteTitle(*web) : QString()},
                        {"clearSiteMessage", web ? WebsiteData::clearSiteMessage(*web) : QString()}};
        // These keys depend on the kind. Files views and pages have "path" and "exists", only
        // pages have "waiting", and terminals have none of the three, so a view must look at the
        // kind before it reads them.
        switch (o.kind) {
        case ChatOpening::Kind::terminal:
            tab["closeLabel"] = tr("Close Terminal");
            tab["closeHelp"] = tr("Close this terminal: its shell ends");
            break;
        case ChatOpening::Kind::files: {
            tab["closeLabel"] = tr("Close Files");
            tab["closeHelp"] = tr("Close this Files view");
            const auto item = m_app->fileItems().item(o.itemID);
            tab["path"] = item && item->right.path ? *item->right.path : QString();
            // False means that the tab has outlived its item in the store.
            tab["exists"] = item.has_value();
            break;
        }
        case ChatOpening::Kind::browser: {
            tab["closeLabel"] = tr("Close Page");
            tab["closeHelp"] = tr("Close this page");
            const auto item = m_app->browserItems().item(o.itemID);
            tab["path"] = item && !item->kind.isWeb() ? item->kind.path : QString();
            tab["exists"] = item.has_value();
            // An ask of the browser agent waits for the person in this tab.
            tab["waiting"] = m_app->browserAgent().isAsking(o.itemID);
            break;
        }
        }
        out << tab;
    }
    return out;
}

bool ChatPaneModel::shown() const
{
    return m_app && !m_serverID.isNull() && m_app->openingsOfChat(m_chatID, m_serverID).shown;
}

// Picks the row out of tabs() instead of building its own, so the two agree key for key. It does
// not look at whether the pane is shown: a hidden pane still reports its front tab, which is why
// paneOnly() tests shown() as well.
QVariantMap ChatPaneModel::front() const
{
    if (!m_app || m_serverID.isNull())
        return {};
    const ChatPane pane = m_app->openingsOfChat(m_chatID, m_serverID);
    const auto f = pane.front();
    if (!f)
        return {};
    for (const auto &tab : tabs())
        if (tab.toMap().value("id").toString() == f->id())
            return tab.toMap();
    return {};
}

QString ChatPaneModel::note() const
{
    return m_app ? m_app->chatOpenings().note(m_serverID, m_chatID) : QString();
}

double ChatPaneModel::storedWidth() const
{
    return m_app ? m_app->chatOpenings().paneWidth() : 480;
}

QString ChatPaneModel::openOutsideLabel() const
{
    return tr("Open in %1").arg(defaultBrowserName());
}

// The same text twice emits nothing, so the view has to clear the problem before an identical
// failure can raise the alert again.
void ChatPaneModel::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

// No spring starts here. A layout the person chose has called startSpring() before the new preset
// arrives, and a preset that changes for another reason moves the pane at once.
void ChatPaneModel::setPreset(const QString &preset)
{
    if (preset == m_preset)
        return;
    m_preset = preset;
    Q_EMIT changed();
}

void ChatPaneModel::setTotal(double total)
{
    if (total == m_total)
        return;
    // A window being resized moves the pane at once.
    settled();
    // The new width is set after the spring is switched off, so springing already reads false when
    // changed() makes the views move.
    m_total = total;
    Q_EMIT changed();
}

// Has to come before the change it belongs to, because the views need to find springing on when
// the new width reaches them.
void ChatPaneModel::startSpring()
{
    if (m_springing)
        return;
    m_springing = true;
    Q_EMIT springingChanged();
}

void ChatPaneModel::settled()
{
    if (!m_springing)
        return;
    m_springing = false;
    Q_EMIT springingChanged();
}

// The width is a double but can be compared exactly: with the same inputs the same calculation
// gives the same bits, so any difference means that an input changed.
std::tuple<bool, bool, double> ChatPaneModel::shape() const
{
    return {shown(), paneOnly(), paneWidth()};
}

// Turns the spring settings into the terms Qt Quick expects. A damping fraction of 1 lets the tabs
// come to rest without swinging past their place. The fades are held in seconds and leave as whole
// milliseconds, so 0.15 becomes 150; rounding keeps a product just under 150 from being cut to
// 149.
QVariantMap ChatPaneModel::motion()
{
    const auto layout = Motion::quickSpring(PaneLayouts::springResponse, PaneLayouts::springDampingFraction);
    const auto tabs = Motion::quickSpring(PaneSplit::tabsSpringResponse, 1);
    return {{"layoutSpring", layout.spring},
            {"layoutDamping", layout.damping},
            {"tabsSpring", tabs.spring},
            {"tabsDamping", tabs.damping},
            {"gripFade", int(std::lround(PaneSplit::gripFade * 1000))},
            {"waitingFade", int(std::lround(PaneSplit::waitingFade * 1000))}};
}

// A preset text that fromRaw() does not know compares unequal to half, so PaneSplit is then told
// that the split is not half and half.
double ChatPaneModel::paneWidth() const
{
    return PaneSplit::paneWidth(m_total, PaneLayouts::fromRaw(m_preset) == PaneLayout::half, storedWidth());
}

// The preset alone is not enough. Without a front tab, giving the pane all the room would hide the
// chat behind an empty pane.
bool ChatPaneModel::paneOnly() const
{
    return shown() && PaneLayouts::fromRaw(m_preset) == PaneLayout::paneOnly && !front().isEmpty();
}

double ChatPaneModel::minimumWidth() const
{
    return PaneSplit::wholeMinimum(shown());
}

// The width is worked out from where the drag began plus the whole movement since, not from the
// last width, so rounding and limits do not add up over many pointer moves. The spring is switched
// off first, because the pane has to stay under the pointer.
double ChatPaneModel::drag(double start, double translation, double total, PaneLayoutState *layout)
{
    settled();
    const double width = PaneSplit::dragged(start, translation, total);
    // The preset goes before the new width is stored, so that half and half no longer decides the
    // width when the store's signal makes the views read it.
    if (layout && layout->preset())
        layout->setPreset(std::nullopt);
    if (m_app && width != m_app->chatOpenings().paneWidth())
        m_app->chatOpenings().setPaneWidth(width);
    return width;
}

// Saving is kept apart from drag(), which runs for each pointer move, so one drag saves once.
void ChatPaneModel::endDrag()
{
    if (m_app)
        m_app->chatOpenings().savePaneWidth();
}

QString ChatPaneModel::currentLayout() const
{
    return PaneLayouts::rawValue(PaneLayouts::current(shown(), PaneLayouts::fromRaw(m_preset)));
}

// Leaves out the layout the chat is in, so the set of buttons changes with each choice.
QStringList ChatPaneModel::layoutButtons() const
{
    const PaneLayout current = PaneLayouts::current(shown(), PaneLayouts::fromRaw(m_preset));
    QStringList out;
    for (const PaneLayout layout : PaneLayouts::others(current))
        out << PaneLayouts::rawValue(layout);
    return out;
}

void ChatPaneModel::applyLayout(const QString &layout, PaneLayoutState *state)
{
    const auto chosen = PaneLayouts::fromRaw(layout);
    if (!chosen || !state || !m_app)
        return;
    // Taken before anything changes, for the comparison at the end. That comparison sees a new
    // preset only if the change has already come back through setPreset() when apply() returns,
    // since nothing else writes m_preset.
    const auto before = shape();
    startSpring();
    // The callback holds its own copies of the ids and a guarded app pointer. It therefore changes
    // the pane of the chat the choice was made for, and does nothing once the app is gone.
    QPointer<AppModel> app(m_app);
    const QString chat = m_chatID;
    const QUuid server = m_serverID;
    state->apply(*chosen, [app, server, chat](bool shown) {
        if (app)
            app->chatOpenings().updatePane(server, chat, [&](ChatPane &pane) { pane.shown = shown; });
    });
    // A choice that moves nothing leaves no spring waiting for the next change.
    if (shape() == before)
        settled();
}

// Changes the preset only, not whether the pane is shown. On a hidden pane, or one already split
// in half, the shape stays the same and the spring is switched off again.
void ChatPaneModel::halfAndHalf(PaneLayoutState *state)
{
    if (!state)
        return;
    const auto before = shape();
    startSpring();
    state->setPreset(PaneLayout::half);
    if (shape() == before)
        settled();
}

void ChatPaneModel::toggleShown()
{
    if (!m_app)
        return;
    // Read before the update, so the callback does not query the store while the store is changing
    // the pane. This path starts no spring.
    const bool now = shown();
    m_app->chatOpenings().updatePane(m_serverID, m_chatID, [&](ChatPane &pane) { pane.shown = !now; });
}

QVariantMap ChatPaneModel::trayFit(double areaWidth, bool buttonsAtStart, double crowdedAt, double titleWidth) const
{
    // A double from QML cannot be empty, so a negative number stands for a missing value and
    // becomes an empty optional. Zero is still a real width.
    const std::optional<ChatArea> area = areaWidth < 0 ? std::nullopt
                                                       : std::optional<ChatArea>(ChatArea{areaWidth, buttonsAtStart});
    const auto values = ChatToolbarSizes::shared().valuesFor(m_chatID, 0);
    const double room = ChatTrayFitting::room(area, crowdedAt < 0 ? std::nullopt : std::optional<double>(crowdedAt), values,
                                              titleWidth < 0 ? std::nullopt : std::optional<double>(titleWidth));
    // The form's enum value is the index into these words, so their order must follow the order of
    // the forms in ChatTrayFitting, and a new form needs a word here.
    static const char *forms[] = {"plusOnly", "folded", "strip", "scrolls"};
    const auto form = ChatTrayFitting::form(int(openings().size()), area, values, room);
    return {{"form", QString::fromLatin1(forms[int(form)])}, {"room", room}};
}

QVariantList ChatPaneModel::stripWidths(const QVariantList &ideals, double width) const
{
    QList<double> in;
    for (const auto &v : ideals)
        in << v.toDouble();
    QVariantList out;
    for (const double w : TabStripLayout{}.widths(in, width))
        out << w;
    return out;
}

void ChatPaneModel::bringToFront(const QString &id)
{
    const auto o = opening(id);
    if (!o || !m_app)
        return;
    // The tab is already in the pane, so this relies on add() bringing a known opening forward
    // instead of listing it twice.
    m_app->chatOpenings().updatePane(m_serverID, m_chatID, [&](ChatPane &pane) { pane.add(*o); });
    // The person chose the chat's page: its server hears the browser follows this chat.
    if (o->kind == ChatOpening::Kind::browser)
        m_app->browserAgent().reportActive(o->itemID, false);
}

bool ChatPaneModel::close(const QString &id)
{
    const auto o = opening(id);
    // An unknown id answers false, the same as a finished close, so the view does not ask about a
    // tab that has already gone.
    if (!o || !m_app)
        return false;
    if (programRunning(*o, *m_app))
        return true;
    closeOpening(*o, true);
    return false;
}

// Skips the running-program test, since the person has answered it. The tab is looked up again
// because it may have closed while the question was open.
void ChatPaneModel::closeConfirmed(const QString &id)
{
    if (const auto o = opening(id))
        closeOpening(*o, true);
}

// Files views and pages close through one call on the app. A terminal has to be closed through its
// server connection, which takes time and can fail, so only that branch uses the report flag.
void ChatPaneModel::closeOpening(const ChatOpening &opening, bool report)
{
    if (!m_app)
        return;
    switch (opening.kind) {
    case ChatOpening::Kind::files:
        m_app->closeFilesView(opening.itemID, true);
        return;
    case ChatOpening::Kind::browser:
        m_app->closeBrowserPage(opening.itemID, true);
        return;
    case ChatOpening::Kind::terminal:
        break;
    }
    // Drops the app's selection if it is this terminal, so the selection does not go on naming a
    // terminal that is about to end.
    if (m_app->terminalSelection() == OptionalTerminalSelection(TerminalSelection{opening.serverID, opening.terminalID}))
        m_app->setTerminalSelection(std::nullopt);
    QPointer<ServerConnection> connection(&m_app->connection(opening.serverID));
    QPointer<ChatPaneModel> self(this);
    // The opening is a reference that may be gone by the time the task resumes, so the task takes
    // its own copy of the id.
    const QString terminalID = opening.terminalID;
    startTask("closing a terminal beside a chat", [connection, self, terminalID, report](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            co_await connection->closeTerminal(terminalID);
        } catch (const std::exception &error) {
            // The model may have been destroyed during the wait. The close itself does not depend
            // on it; only the message is dropped.
            if (self && report)
                self->setProblem(describeConnectionError(error));
        }
    });
}

bool ChatPaneModel::closeOthers(const QString &id, bool confirmed)
{
    if (!m_app)
        return false;
    QList<ChatOpening> others;
    for (const auto &tab : openings())
        if (tab.id() != id)
            others << tab;
    const bool anyTerminal = std::any_of(others.begin(), others.end(),
                                         [](const ChatOpening &o) { return o.kind == ChatOpening::Kind::terminal; });
    // Asks as soon as one of the others is a terminal, whether or not a program runs in it, which
    // is stricter than close().
    if (!confirmed && anyTerminal)
        return true;
    // Works through the list gathered above, which does not change while the tabs close. Failures
    // are not reported, so several failed closes do not raise one alert after another.
    for (const auto &o : others)
        closeOpening(o, false);
    return false;
}

int ChatPaneModel::otherCount(const QString &id) const
{
    const auto all = openings();
    return int(std::count_if(all.begin(), all.end(), [&](const ChatOpening &o) { return o.id() != id; }));
}

bool ChatPaneModel::drop(const QString &dragged, const QString &target)
{
    const auto moved = opening(dragged);
    const auto before = opening(target);
    // Both ids must still name tabs of this chat. Dropping a tab on itself answers false, so true
    // means that a move was asked for.
    if (!moved || !before || *moved == *before || !m_app)
        return false;
    m_app->moveOpening(m_chatID, *moved, *before);
    return true;
}

void ChatPaneModel::moveToServer(const QString &id)
{
    if (const auto o = opening(id); o && m_app)
        m_app->moveOpeningToServer(*o);
}

void ChatPaneModel::openOutside(const QString &id)
{
    const auto o = opening(id);
    if (!o || !m_app)
        return;
    const auto address = webAddressOfTab(*o, *m_app);
    // Only web addresses leave the app.
    if (!address || (address->scheme() != QLatin1String("http") && address->scheme() != QLatin1String("https")))
        return;
    // The opener is a function set on the app; while none is set, nothing opens.
    if (m_app->systemBrowser)
        m_app->systemBrowser(*address);
}

void ChatPaneModel::clearSiteData(const QString &address)
{
    // The site's data goes first; its open tabs then load afresh.
    WebsiteData::clearSite(QUrl(address));
}

void ChatPaneModel::dismissNote()
{
    if (m_app)
        m_app->chatOpenings().setNote(m_serverID, m_chatID, std::nullopt);
}

void ChatPaneModel::newBrowserTab()
{
    if (m_app && !m_serverID.isNull())
        m_app->openBrowserTabBesideChat(m_chatID, m_serverID);
}

void ChatPaneModel::newTerminal()
{
    if (!m_app || m_serverID.isNull())
        return;
    // The task keeps the ids from the moment of the request, so the terminal opens beside that
    // chat even if the model has since turned to another. It does not use the model itself, which
    // may be gone by then.
    QPointer<AppModel> app(m_app);
    const QString chat = m_chatID;
    const QUuid server = m_serverID;
    startTask("a terminal beside a chat", [app, chat, server](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->newTerminalBesideChat(chat, server);
    });
}

void ChatPaneModel::showFiles()
{
    if (m_app && !m_serverID.isNull())
        m_app->showFileBesideSession(m_chatID, m_serverID);
}
