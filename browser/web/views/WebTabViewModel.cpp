/*
 * Decides what one view of a web tab shows and passes the person's actions on to the tab. Views
 * share the page through the tab's shownIn, the id of the view that draws it, which each model
 * compares with its own m_viewID. The tab's signals arrive through the connections in m_watches
 * and leave as shownChanged or pageChanged, on which QML reads the properties again. setTab and
 * appear may come in either order: the later one claims the page if it is free and starts the tab.
 */
#include "browser/web/views/WebTabViewModel.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserRoute.h"
#include "browser/documents/DocumentZoom.h"
#include "browser/web/views/WebTab.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>

#include <algorithm>

WebTabViewModel::Line WebTabViewModel::loadingLine(bool loading, double progress)
{
    if (!loading)
        return {0.0, 0.0};
    // Progress 0.01 gives 0.05, so a load that has barely begun is visible; 0.4 stays 0.4 and
    // anything above 1 becomes 1.
    return {std::clamp(progress, smallestLine, 1.0), 1.0};
}

QString WebTabViewModel::stopHelp()
{
    return tr("Stop Loading (Ctrl+.)");
}

QString WebTabViewModel::elsewhereTitle()
{
    return tr("This page is open in another window");
}

WebTabViewModel::WebTabViewModel(QObject *parent) : QObject(parent) {}

WebTabViewModel::~WebTabViewModel()
{
    // A model destroyed while on screen must still free the page, or shownIn would keep an id that
    // no view has.
    disappear();
}

QString WebTabViewModel::viewIDText() const
{
    return uuidText(m_viewID);
}

void WebTabViewModel::setTab(WebTab *tab)
{
    if (tab == m_tab)
        return;
    if (m_appeared && m_tab && m_tab->shownIn() == m_viewID)
        m_tab->setShownIn(std::nullopt);
    // Otherwise the former tab's signals would go on refreshing this view and making it claim a
    // page.
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    m_tab = tab;
    if (m_tab) {
        m_watches << connect(m_tab, &WebTab::shownInChanged, this, [this] {
            // A page set free goes to a view still on screen. The claim is not forced, so when
            // several views hear the signal, the first takes the page and the others find it held.
            if (m_appeared && m_tab && !m_tab->shownIn())
                claimTab(false);
            Q_EMIT shownChanged();
        });
        for (auto changed :
             {&WebTab::pageStateChanged, &WebTab::problemChanged, &WebTab::needsVPNChanged, &WebTab::addressChanged})
            m_watches << connect(m_tab, changed, this, &WebTabViewModel::pageChanged);
        // m_tab already reads null when destroyed is emitted, so the properties read again here
        // give their values for no tab.
        m_watches << connect(m_tab, &QObject::destroyed, this, [this] {
            Q_EMIT shownChanged();
            Q_EMIT pageChanged();
        });
    }
    Q_EMIT tabChanged();
    Q_EMIT shownChanged();
    Q_EMIT pageChanged();
    if (m_appeared) {
        claimTab(false);
        startEntry();
    }
}

bool WebTabViewModel::shown() const
{
    // A free page has no id and so equals no view's: it counts as not shown here until claimed.
    return m_tab && m_tab->shownIn() == m_viewID;
}

double WebTabViewModel::lineValue() const
{
    return m_tab ? loadingLine(m_tab->isLoading(), m_tab->loadProgress()).value : 0.0;
}

double WebTabViewModel::lineOpacity() const
{
    return m_tab ? loadingLine(m_tab->isLoading(), m_tab->loadProgress()).opacity : 0.0;
}

QString WebTabViewModel::panelTitle() const
{
    if (m_tab && m_tab->needsVPN())
        return tr("Opens through Vantle's VPN");
    if (!m_tab || !m_tab->hasProblem())
        return {};
    return tr("Couldn't open ") + m_tab->addressTitle();
}

QString WebTabViewModel::panelText() const
{
    if (m_tab && m_tab->needsVPN())
        return m_tab->needsVPN()->message();
    return m_tab && m_tab->hasProblem() ? m_tab->problem() : QString();
}

QString WebTabViewModel::panelSymbol() const
{
    return m_tab && m_tab->needsVPN() ? QStringLiteral("network") : QStringLiteral("exclamationmark.triangle");
}

bool WebTabViewModel::panelRetries() const
{
    return m_tab && !m_tab->needsVPN() && m_tab->hasProblem();
}

void WebTabViewModel::setTyping(bool typing)
{
    if (typing == m_typing)
        return;
    m_typing = typing;
    Q_EMIT typingChanged();
}

void WebTabViewModel::setTyped(const QString &typed)
{
    if (typed == m_typed)
        return;
    m_typed = typed;
    Q_EMIT typedChanged();
}

bool WebTabViewModel::clearShown() const
{
    // With no address, or with the blank one, there is nothing to clear.
    const auto url = m_tab ? m_tab->itemURL() : std::nullopt;
    return url && url->toString() != WebTab::blankAddress();
}

void WebTabViewModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    claimTab(false);
    startEntry();
}

void WebTabViewModel::disappear()
{
    if (!m_appeared)
        return;
    // Cleared before the page is let go: this model also hears shownInChanged, and while still
    // marked as on screen it would take the page straight back.
    m_appeared = false;
    if (m_tab && m_tab->shownIn() == m_viewID)
        m_tab->setShownIn(std::nullopt);
}

void WebTabViewModel::claimTab(bool force)
{
    if (!m_tab)
        return;
    if (!m_tab->shownIn()) {
        m_tab->setShownIn(m_viewID);
        return;
    }
    // Without force, a page held by another view stays there; a view that already holds it skips
    // the pause.
    if (!force || m_tab->shownIn() == m_viewID)
        return;
    // Nobody draws the page for a moment, so the view that drew it lets go of it first. The
    // hand-over completes even when the clock abandons the wait.
    m_tab->setShownIn(QUuid::createUuid());
    // The fresh id above matches no view, yet keeps shownIn filled. Emptying it instead would
    // invite any view on screen to claim the page during the pause. The timer holds the tab
    // weakly, since the tab may close before it fires.
    QPointer<WebTab> tab(m_tab);
    const QUuid viewID = m_viewID;
    Clock::current().schedule(seconds(handOverSeconds), [tab, viewID] {
        if (tab)
            tab->setShownIn(viewID);
    });
}

void WebTabViewModel::startEntry()
{
    if (!m_tab)
        return;
    m_tab->start();
    const auto url = m_tab->itemURL();
    // A blank tab opens with its address field ready for typing, unless the tab is still waiting
    // to open something.
    if (url && url->toString() == WebTab::blankAddress() && !m_tab->waitingToOpen())
        setTyping(true);
}

void WebTabViewModel::personActs()
{
    if (m_tab)
        m_tab->noteUsed();
}

void WebTabViewModel::goBack()
{
    if (!m_tab || !m_tab->canGoBack())
        return;
    personActs();
    // Done only once there is a page to go back to; otherwise the problem panel stays up.
    m_tab->setProblem(std::nullopt);
    m_tab->goBack();
}

void WebTabViewModel::goForward()
{
    if (!m_tab || !m_tab->canGoForward())
        return;
    personActs();
    m_tab->setProblem(std::nullopt);
    m_tab->goForward();
}

void WebTabViewModel::stopLoading()
{
    if (m_tab)
        m_tab->stop();
}

void WebTabViewModel::reloadPage()
{
    if (!m_tab)
        return;
    personActs();
    m_tab->reload();
}

void WebTabViewModel::tryAgain()
{
    if (m_tab)
        m_tab->navigate(m_tab->itemURL());
}

void WebTabViewModel::editAddress()
{
    setTyping(true);
}

void WebTabViewModel::editEmpty()
{
    // Set before setTyping, which emits typingChanged: a field that appears on that signal may
    // call beginTyping at once, and that is where the flag is read.
    m_startEmpty = true;
    setTyping(true);
}

void WebTabViewModel::beginTyping()
{
    QString text;
    const auto url = m_tab ? m_tab->itemURL() : std::nullopt;
    if (!m_startEmpty && url && url->toString() != WebTab::blankAddress())
        text = url->toString();
    // The flag counts for one opening only, so a later editAddress fills in the address again.
    m_startEmpty = false;
    setTyped(text);
}

bool WebTabViewModel::commitTyped()
{
    // Checked before anything changes, so text that names no address leaves the field open with
    // what was typed.
    const auto address = browser::webAddress(m_typed);
    if (!address || !m_tab)
        return false;
    setTyping(false);
    personActs();
    m_tab->goTyped(*address);
    return true;
}

void WebTabViewModel::cancelTyping()
{
    setTyping(false);
}

// Applies step to the page's current zoom factor. It is a plain function pointer, so a lambda
// passed here can capture nothing.
void WebTabViewModel::setZoom(double (*step)(double))
{
    QQuickItem *page = m_tab ? m_tab->view() : nullptr;
    if (!page)
        return;
    page->setProperty("zoomFactor", step(page->property("zoomFactor").toDouble()));
}

void WebTabViewModel::zoomIn()
{
    setZoom(&DocumentZoom::nextStepAbove);
}

void WebTabViewModel::zoomOut()
{
    setZoom(&DocumentZoom::nextStepBelow);
}

void WebTabViewModel::actualSize()
{
    setZoom([](double) { return 1.0; });
}

// Finds the saved forward behind a local address, or none as soon as the tab, address, sources,
// port, server or forward is lacking. Both the badge and revealForward look it up anew on each
// call.
std::optional<WebTabViewModel::Forward> WebTabViewModel::forward() const
{
    if (!m_tab)
        return std::nullopt;
    const auto url = m_tab->itemURL();
    const BrowserRoute::Sources &sources = m_tab->context().sources;
    if (!url || !sources.servers || !sources.library)
        return std::nullopt;
    const auto port = browser::localPort(*url);
    const auto server = sources.servers->server(m_tab->serverID());
    if (!port || !server)
        return std::nullopt;
    const auto saved = BrowserRoute::servingForward(*sources.library, server->id, *port);
    if (!saved)
        return std::nullopt;
    // The sentence names the port on the server, not the one in the address: a targetPort of 3000
    // reads "localhost:3000 on" and the server's name, whatever the local port is.
    const QString target = QString::number(saved->targetPort);
    return Forward{saved->id, server->id,
                   tr("localhost:") + target + tr(" on ") + server->name
                       + tr(" is reached through a forward from this computer to its port ") + target + QStringLiteral(".")};
}

QString WebTabViewModel::forwardBadge() const
{
    const auto found = forward();
    return found ? found->sentence : QString();
}

void WebTabViewModel::setApp(AppModel *app)
{
    m_app = app;
}

AppModel *WebTabViewModel::app()
{
    // Looked up on first use and then kept weakly, so it is looked up again if that app has gone;
    // a model given through setApp comes first.
    if (!m_app)
        m_app = EngineApp::of(this);
    return m_app;
}

void WebTabViewModel::revealForward()
{
    const auto found = forward();
    AppModel *model = app();
    if (!found || !model)
        return;
    // The sets are changed as local copies and handed back whole, which leaves the other servers
    // folded or open as they were.
    UuidSet collapsed = model->collapsedServers();
    collapsed.remove(found->serverID);
    model->setCollapsedServers(collapsed);
    UuidSet open = model->openForwards();
    open.insert(found->serverID);
    model->setOpenForwards(open);
    model->setRevealedForward(found->id);
    QPointer<AppModel> alive(model);
    const QUuid id = found->id;
    Clock::current().schedule(seconds(revealSeconds), [alive, id] {
        // Clears only its own mark. If forward A is revealed at 0 s and B at 1 s, A's timer at 2 s
        // finds B marked and leaves it; B's own timer clears it at 3 s.
        if (alive && alive->revealedForward() == id)
            alive->setRevealedForward(std::nullopt);
    });
}
