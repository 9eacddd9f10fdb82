/*
 * Runs one web tab: loads its item's address into a QML page view and keeps the stored address in
 * step with what the engine reports. An address goes through navigate(), which may rewrite it, to
 * open(), which looks for a route and sets the view's url. Reports come back through
 * noteUrlChanged() and noteLoading(), leading to noteCommitted() or noteFailure(). A routed page
 * has two addresses, the loaded one and the server's own; serverSide() turns the first into the
 * second. Coroutines check a QPointer after waiting, since the tab may be gone.
 */
#include "browser/web/views/WebTab.h"

#include "browser/web/views/WebFileChooser.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserDiagnostics.h"
#include "browser/BrowserItemStore.h"
#include "browser/SiteNames.h"
#include "browser/web/views/WebLoadErrors.h"
#include "browser/web/views/WebPageBridge.h"
#include "browser/web/views/WebProfile.h"
#include "browser/web/views/WebTabDialogs.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickWebEngineProfile>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>

#include <algorithm>

namespace {

// Qt WebEngine's loading states and navigation types.
enum LoadStatus { loadStarted = 0, loadStopped = 1, loadSucceeded = 2, loadFailed = 3 };

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    return h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1")
        || h.endsWith(QLatin1String(".localhost"));
}

// The address's own port if it has one, else 443 for https and 80 for any other scheme.
int defaultPort(const QUrl &url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}
} // namespace

QString WebTab::emptyAddressText()
{
    return tr("Enter an address");
}

WebTab::WebTab(const BrowserItem &item, WebTabContext context, QObject *parent)
    : QObject(parent), m_itemID(item.id), m_serverID(item.serverID), m_context(std::move(context))
{
    m_bridge = new WebPageBridge(this);
    m_dialogs = new WebTabDialogs(this);
    m_files = new WebFileChooser(this);
    connect(m_bridge, &WebPageBridge::personUsed, this, &WebTab::noteUsed);
    // The address texts are read from the store each time, so a change in the store has to be
    // announced as a change of address.
    if (m_context.items)
        connect(m_context.items, &BrowserItemStore::itemsChanged, this, &WebTab::addressChanged);
    // The decider and the helpers above come before the view, because the page made there is
    // handed this tab and may call on them while it loads.
    makeDecider();
    makeView();
}

// An open sign-in is rejected first, so the engine is not left waiting for an answer. m_dialogs is
// set to null before its object is deleted, so an askDialog() that comes during the deletion finds
// none and returns.
WebTab::~WebTab()
{
    if (m_signIn && m_signIn->request) {
        QMetaObject::invokeMethod(m_signIn->request, "dialogReject");
        m_signIn->request->deleteLater();
    }
    // Its pages' waiting dialogs are answered while the page is still there.
    delete std::exchange(m_dialogs, nullptr);
    delete m_view;
}

void WebTab::makeView()
{
    // Without an engine or a profile the tab has no view. The methods that read from the view then
    // give empty values, and those that act on it do nothing.
    if (!m_context.engine || !m_context.profile)
        return;
    QQmlComponent component(m_context.engine, QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebTabPage.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("tab"), QVariant::fromValue<QObject *>(this)},
         {QStringLiteral("profile"), QVariant::fromValue(m_context.profile->profile())}});
    m_view = qobject_cast<QQuickItem *>(made);
    if (!m_view) {
        qCWarning(lcBrowser).noquote() << "The web page view did not load:" << component.errorString();
        delete made;
        return;
    }
    // The QML engine could otherwise collect the view while the tab still uses it; the destructor
    // deletes it instead.
    QQmlEngine::setObjectOwnership(m_view, QQmlEngine::CppOwnership);
    // Connected by name, as the view is held here as a plain QQuickItem. All four changes lead to
    // one signal, on which the page's state is read again.
    for (const char *changed : {SIGNAL(loadingChanged(QWebEngineLoadingInfo)), SIGNAL(loadProgressChanged()),
                                SIGNAL(canGoBackChanged()), SIGNAL(canGoForwardChanged())})
        connect(m_view, changed, this, SIGNAL(pageStateChanged()));
    connect(m_view, SIGNAL(findTextFinished(QWebEngineFindTextResult)), this, SLOT(noteFound(QWebEngineFindTextResult)));
}

void WebTab::findText(const QString &text, bool backward)
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "find", Q_ARG(QVariant, text), Q_ARG(QVariant, backward));
}

void WebTab::noteFound(const QWebEngineFindTextResult &result)
{
    Q_EMIT textFound(result.numberOfMatches(), result.activeMatch());
}

QObject *WebTab::bridgeObject() const
{
    return m_bridge;
}

QString WebTab::itemIDText() const
{
    return uuidText(m_itemID);
}

bool WebTab::appGone() const
{
    return !m_context.items;
}

std::optional<BrowserItem> WebTab::item() const
{
    if (!m_context.items)
        return std::nullopt;
    return m_context.items->item(m_itemID);
}

std::optional<QUrl> WebTab::itemURL() const
{
    const auto entry = item();
    if (!entry || !entry->kind.isWeb())
        return std::nullopt;
    return entry->kind.url;
}

// The address as the view has it, so for a routed page the loaded one and not the server's own. An
// empty url counts as no page.
std::optional<QUrl> WebTab::pageURL() const
{
    if (!m_view)
        return std::nullopt;
    const QUrl url = m_view->property("url").toUrl();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString WebTab::pageTitle() const
{
    return m_view ? m_view->property("title").toString() : QString();
}

bool WebTab::isLoading() const
{
    return m_view && m_view->property("loading").toBool();
}

double WebTab::loadProgress() const
{
    // The view counts in whole percent: 45 becomes 0.45.
    return m_view ? m_view->property("loadProgress").toInt() / 100.0 : 0.0;
}

bool WebTab::canGoBack() const
{
    return m_view && m_view->property("canGoBack").toBool();
}

bool WebTab::canGoForward() const
{
    return m_view && m_view->property("canGoForward").toBool();
}

void WebTab::setShownIn(const std::optional<QUuid> &viewID)
{
    if (m_shownIn == viewID)
        return;
    m_shownIn = viewID;
    Q_EMIT shownInChanged();
}

std::optional<QUrl> WebTab::backAddress() const
{
    if (!m_view)
        return std::nullopt;
    const auto *history = qobject_cast<QWebEngineHistory *>(m_view->property("history").value<QObject *>());
    if (!history || !history->canGoBack())
        return std::nullopt;
    const QUrl back = history->backItem().url();
    if (back.isEmpty())
        return std::nullopt;
    // Given in the server's own form, like the stored addresses, and not as the view's history
    // holds it.
    return serverSide(back);
}

void WebTab::setProblem(const std::optional<QString> &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void WebTab::setNeedsVPN(const std::optional<BrowserRoute::NeedsVPN> &needs)
{
    // Only none followed by none is passed over; two needs are not compared, so setting one again
    // signals a change even if it is equal.
    if (!m_needsVPN && !needs)
        return;
    m_needsVPN = needs;
    Q_EMIT needsVPNChanged();
}

void WebTab::setWaitingToOpen(const std::optional<QUrl> &address)
{
    if (m_waitingToOpen == address)
        return;
    m_waitingToOpen = address;
    // addressText() shows the waiting address ahead of the stored one, so a change here changes
    // the address line.
    Q_EMIT addressChanged();
}

std::optional<QString> WebTab::serverName() const
{
    if (appGone() || !m_context.sources.servers)
        return std::nullopt;
    const auto server = m_context.sources.servers->server(m_serverID);
    if (!server)
        return std::nullopt;
    return server->name;
}

// A route is enough, whatever the stored address looks like; without one, the address itself must
// name a local port.
bool WebTab::serverLocal() const
{
    if (m_route)
        return true;
    const auto url = itemURL();
    return url && browser::localPort(*url).has_value();
}

QUrl WebTab::serverSide(const QUrl &loaded) const
{
    return m_route ? m_route->addressFor(loaded) : loaded;
}

namespace {
// A bare "/" counts as no path, so a site's front page is shown by host and port alone. The query
// and the fragment are left out.
QString keptPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.size() < 2 ? QString() : path;
}
} // namespace

// For a local port the server's name is added: "localhost:3000" on a server named "build" with the
// path "/docs" reads "localhost:3000 on build · /docs". If the server is not found, the plain form
// below is used. askSignIn() cuts the title at the dot, so the separator must stay the same in
// both places.
QString WebTab::addressTitle() const
{
    const auto url = itemURL();
    if (!url || url->toString() == blankAddress())
        return emptyAddressText();
    const QString path = keptPath(*url);
    if (browser::localPort(*url)) {
        if (const auto name = serverName()) {
            QString text = browser::hostAndPort(*url) + tr(" on ") + *name;
            if (!path.isEmpty())
                text += QStringLiteral(" \u00B7 ") + path;
            return text;
        }
    }
    return browser::hostAndPort(*url) + path;
}

QString WebTab::addressText() const
{
    if (m_waitingToOpen)
        return browser::hostAndPort(*m_waitingToOpen) + keptPath(*m_waitingToOpen);
    const auto url = itemURL();
    if (!url || url->toString() == blankAddress())
        return emptyAddressText();
    return browser::hostAndPort(*url) + keptPath(*url);
}

void WebTab::storeAddress(const QUrl &address, const std::optional<QString> &title)
{
    if (!m_context.items)
        return;
    m_context.items->update(m_itemID, [&](BrowserItem &entry) { entry.setAddress(address, title); });
}

void WebTab::start()
{
    // The item's address is opened once, however often this is called; later loads come through
    // navigate().
    if (m_started)
        return;
    m_started = true;
    const auto url = itemURL();
    if (!url || url->toString() == blankAddress())
        return;
    navigate(url);
}

void WebTab::navigate(const std::optional<QUrl> &address)
{
    if (!address)
        return;
    QUrl target = *address;
    if (m_context.sources.servers) {
        const QUrl mapped = BrowserRoute::localAddress(target, m_serverID, m_context.sources);
        if (mapped != target) {
            // The rewritten address is stored before the load, so a later reload() that goes back
            // to the item's address starts from it.
            storeAddress(mapped, std::nullopt);
            target = mapped;
        }
    }
    // Cleared before the load starts, as noteCommitted() stores no address while a problem stands.
    setProblem(std::nullopt);
    setNeedsVPN(std::nullopt);
    QPointer<WebTab> self(this);
    startTask("opening a web page", [self, target](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->open(target);
    });
}

void WebTab::agentNavigate(const QUrl &address)
{
    // Noted before the load starts, so tabAllows() can already check the redirects of this first
    // load.
    noteAgentSite(address);
    storeAddress(address, QString());
    navigate(address);
}

void WebTab::goTyped(const QUrl &address)
{
    // The person chose this address, so the agent's sites no longer limit where the page may go.
    m_agentSites.clear();
    storeAddress(address, QString());
    navigate(address);
}

bool WebTab::goTypedText(const QString &text)
{
    const auto address = browser::webAddress(text);
    if (!address)
        return false;
    goTyped(*address);
    return true;
}

// The old site goes first, so the set holds at most the site of the latest address. An empty set
// turns off the check in tabAllows().
void WebTab::noteAgentSite(const QUrl &address)
{
    m_agentSites.clear();
    if (const auto site = browser::baseDomain(address))
        m_agentSites.insert(*site);
}

namespace {
// The route's failure when only the VPN reaches the page; none for any other failure.
std::optional<BrowserRoute::NeedsVPN> needsVPNOf(const std::exception_ptr &error)
{
    // What an exception_ptr holds can be told only by throwing it again and catching it by type.
    try {
        std::rethrow_exception(error);
    } catch (const BrowserRoute::NeedsVPN &needs) {
        return needs;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

// The address is taken by value, as the coroutine may go on after its caller's own copy is gone.
QCoro::Task<void> WebTab::open(QUrl address)
{
    QPointer<WebTab> self(this);
    if (appGone())
        co_return;
    if (m_context.profile)
        co_await m_context.profile->waitUntilRestored();
    if (!self || appGone())
        co_return;
    std::optional<BrowserRoute::Route> route;
    try {
        // A route is looked for only when all three sources are there; otherwise the address is
        // loaded as it stands.
        if (m_context.sources.servers && m_context.sources.library && m_context.sources.runner)
            route = co_await BrowserRoute::route(address, m_serverID, m_context.sources);
    } catch (...) {
        // Kept in a variable because it is looked at several times: for the VPN case, for the
        // diagnostics' words and for the text shown.
        const auto error = std::current_exception();
        if (!self)
            co_return;
        // Only the VPN reaches the page: the tab says so, and its problem stays as it was.
        if (const auto needs = needsVPNOf(error)) {
            setNeedsVPN(needs);
            co_return;
        }
        if (m_context.diagnostics) {
            QString words;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                words = QString::fromUtf8(e.what());
            }
            m_context.diagnostics->noteLoadError({QStringLiteral("route"), 0, words, address.toString()}, address, m_itemID);
        }
        setProblem(describeConnectionError(error, serverName()));
        co_return;
    }
    if (!self)
        co_return;
    if (route && m_context.diagnostics)
        m_context.diagnostics->noteRoute(*route, m_itemID);
    // Set before the view gets its url, since serverSide() uses it for whatever the page reports.
    // An empty route also clears the one left by the address before.
    m_route = route;
    // Remembers what was asked for until the load ends, so that noteFailure() can name this
    // address even when the view's url is a different one.
    m_opening = address;
    if (m_view) {
        // The view takes the address as its own at once; that is no commit.
        m_settingURL = true;
        m_view->setProperty("url", route ? route->loaded : address);
        m_settingURL = false;
    }
}

void WebTab::reload()
{
    // Goes through navigate() so that a route is looked for again; the view's own reload would ask
    // for the address it loaded before.
    if (m_forwardOff) {
        m_forwardOff = false;
        navigate(itemURL());
        return;
    }
    setProblem(std::nullopt);
    if (!m_view)
        return;
    // A view that is empty or blank has nothing of its own to reload, so the item's address is
    // opened. If the item has none, navigate() does nothing.
    if (!pageURL() || pageURL()->toString() == blankAddress()) {
        navigate(itemURL());
        return;
    }
    QMetaObject::invokeMethod(m_view, "reload");
}

void WebTab::goBack()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "goBack");
}

void WebTab::goForward()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "goForward");
}

void WebTab::stop()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "stop");
}

void WebTab::noteCommitted()
{
    const auto page = pageURL();
    // While a problem stands the item keeps the address that noteFailure() stored, and what the
    // view commits meanwhile does not replace it.
    if (!page || m_problem || appGone())
        return;
    // A blank page must not become the address of an item that has no web address.
    if (page->toString() == blankAddress() && !itemURL())
        return;
    storeAddress(serverSide(*page), pageTitle());
}

void WebTab::noteUrlChanged()
{
    if (m_settingURL)
        return;
    // A load commits when it ends (below); an address that changes outside a load is a
    // navigation within the document (a fragment, the history API).
    if (m_view && !m_view->property("loading").toBool())
        countCommit();
    // The address is stored during a load too; only the count waits for the load's end.
    noteCommitted();
}

void WebTab::countCommit()
{
    ++m_committed;
    Q_EMIT committedChanged();
}

// Sorts the end of a load into three cases: stopped, failed before a page came, or a page arrived.
// A failure in the httpStatus domain belongs to the last, as the server did answer, so it is
// counted and stored like a success. Each case ends in loadEnded().
void WebTab::noteLoading(int status, const QUrl &url, int errorCode, int errorDomain, const QString &errorString)
{
    if (status == loadStarted)
        return;
    const auto domain = static_cast<WebLoadErrors::Domain>(errorDomain);
    // Taken before the cases part, so that a stopped load does not leave its address behind for
    // the failure of a later one.
    const std::optional<QUrl> opening = std::exchange(m_opening, std::nullopt);
    // The answers are counted for one load; the next may use a saved sign-in again without asking.
    m_signInAnswers.clear();
    if (status == loadStopped) {
        Q_EMIT loadEnded();
        return;
    }
    if (status == loadFailed && domain != WebLoadErrors::Domain::httpStatus) {
        noteFailure({WebLoadErrors::Failure::Engine::loadFailed, domain, errorCode, errorString, url}, opening);
        Q_EMIT loadEnded();
        return;
    }
    countCommit();
    noteCommitted();
    if (const auto page = pageURL(); page && m_context.pageLoaded) {
        const QString title = pageTitle();
        m_context.pageLoaded(m_itemID, serverSide(*page), title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    }
    // A failed load that gets this far has an HTTP status as its code, such as 404; a successful
    // one counts as 0 and skips the check below.
    const int httpStatus = status == loadFailed ? errorCode : 0;
    if (httpStatus >= 400) {
        // loadEnded() waits here until the page's text has been measured, so its listeners find
        // the problem already set if there is one.
        QPointer<WebTab> self(this);
        startTask("reading a web error page", [self, httpStatus](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->noteErrorStatus(httpStatus);
            if (self)
                Q_EMIT self->loadEnded();
        });
        return;
    }
    Q_EMIT loadEnded();
}

void WebTab::noteFailure(const WebLoadErrors::Failure &failure, const std::optional<QUrl> &opening)
{
    const auto text = WebLoadErrors::loadErrorText(failure, addressTitle(), serverLocal(),
                                                   serverName().value_or(tr("the server")));
    // No text means the failure is not to be shown: it is neither logged nor stored, and an
    // earlier problem stays.
    if (!text)
        return;
    // The first address known of three: the one being opened, the page's, the item's. It is
    // logged, reported and stored as the item's address.
    const std::optional<QUrl> reporting = opening ? opening : pageURL() ? pageURL() : itemURL();
    WebLoadErrors::logLoadFailure(failure, reporting);
    if (m_context.diagnostics && reporting)
        m_context.diagnostics->noteLoadError(
            {QStringLiteral("net"), failure.code, failure.description, failure.failing.toString()}, *reporting, m_itemID);
    setProblem(*text);
    if (reporting)
        storeAddress(*reporting, QString());
}

void WebTab::notePageStopped(int terminationStatus)
{
    // Qt WebEngine's termination statuses: 0 is a normal end, the others a crash or a kill.
    if (terminationStatus == 0)
        return;
    // The end of a process brings no code, text or address, so the failure carries only its kind
    // and noteFailure() finds the address itself.
    noteFailure({WebLoadErrors::Failure::Engine::processEnded, WebLoadErrors::Domain::none, 0, QString(), QUrl()}, m_opening);
    Q_EMIT loadEnded();
}

// No value means the call failed, and the failure's words are dropped here. A script that returns
// nothing gives a JSON null instead, so the two can be told apart.
QCoro::Task<std::optional<QJsonValue>> WebTab::runScript(QString body, QJsonObject args)
{
    const auto result = co_await m_bridge->call(m_view, std::move(body), std::move(args));
    co_return result.value;
}

QCoro::Task<void> WebTab::noteErrorStatus(int status)
{
    QPointer<WebTab> self(this);
    if (status < 400)
        co_return;
    // A response without a body is shown as the engine's own error page, whose text is not the
    // server's.
    const auto length = co_await runScript(QStringLiteral("if (location.protocol === 'chrome-error:') return 0;\n"
                                                          "return document.body ? document.body.innerText.trim().length : 0;"));
    if (!self)
        co_return;
    // A 404 page with 120 characters of its own text stays as it is. With no text, or when the
    // script gave no answer, the tab shows the status in its own words.
    if (length && length->isDouble() && static_cast<qint64>(length->toDouble()) != 0)
        co_return;
    setProblem(WebLoadErrors::errorStatusText(addressTitle(), status));
}

QString WebTab::signInKey(const QUuid &serverID, const QString &scheme, const QString &place, const QString &realm)
{
    return serverID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("|") + scheme.toLower() + QStringLiteral("://")
        + place + QStringLiteral("|") + realm;
}

void WebTab::askSignIn(QObject *request)
{
    if (!request)
        return;
    // The request has to live until the person answers, so the QML engine must not collect it.
    // Each path that answers it therefore deletes it too.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    // Qt WebEngine's challenge types: 0 is the server's, 1 a proxy's.
    const auto kind = request->property("type").toInt() == 0 ? WebTabDecider::Challenge::http : WebTabDecider::Challenge::proxy;
    if (m_decider.challenge(kind) == WebTabDecider::ChallengeAnswer::decline) {
        QMetaObject::invokeMethod(request, "dialogReject");
        request->deleteLater();
        return;
    }
    // The tab holds one question at a time; a newer one replaces the older, which is rejected so
    // that the engine is not left waiting.
    if (m_signIn && m_signIn->request) {
        QMetaObject::invokeMethod(m_signIn->request, "dialogReject");
        m_signIn->request->deleteLater();
    }
    const QUrl url = request->property("url").toUrl();
    const QString realm = request->property("realm").toString();
    // The server's own address goes into the key when there is a route, so a saved sign-in does
    // not depend on the address the view loaded.
    const QUrl side = m_route ? m_route->address : url;
    const QString place = side.host() + QStringLiteral(":") + QString::number(defaultPort(side));
    const QString key = signInKey(m_serverID, side.scheme(), place, realm);
    // Over plain http to a host beyond this computer anyone on the way reads the password: the
    // person decides each time. A routed page travels inside the SSH connection.
    const bool insecure = !m_route && url.scheme().toLower() == QLatin1String("http") && !isLoopbackHost(url.host());

    std::optional<std::pair<QString, QString>> saved;
    // A saved sign-in that can't be read counts as none, and the person is asked. One without a
    // password is used with an empty password.
    try {
        if (const auto data = WebSignInVault::read(key)) {
            const QJsonObject o = QJsonDocument::fromJson(*data).object();
            if (o.value(QLatin1String("user")).isString())
                saved = std::pair{o.value(QLatin1String("user")).toString(), o.value(QLatin1String("password")).toString()};
        }
    } catch (const std::exception &e) {
        qCInfo(lcBrowser) << "A saved web sign-in could not be read:" << e.what();
    }
    const int answered = m_signInAnswers.value(key);
    // A saved sign-in is tried once in a load. If the same key is asked for again, that answer was
    // not accepted: the count is now 1, so the person is asked and the question is marked as
    // failed.
    if (answered == 0 && saved && !insecure) {
        m_signInAnswers[key] = 1;
        QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QString, saved->first), Q_ARG(QString, saved->second));
        request->deleteLater();
        return;
    }
    const QString title = addressTitle();
    // Only the part before the path is shown: "localhost:3000 on build · /docs" becomes
    // "localhost:3000 on build".
    const auto dot = title.indexOf(QStringLiteral(" \u00B7 "));
    m_signIn = SignIn{request,      key,      dot < 0 ? title : title.left(dot), realm,
                      answered > 0, insecure, saved ? saved->first : QString()};
    Q_EMIT signInChanged();
}

QString WebTab::signInPlace() const
{
    return m_signIn ? m_signIn->place : QString();
}

QString WebTab::signInRealm() const
{
    return m_signIn ? m_signIn->realm : QString();
}

bool WebTab::signInFailed() const
{
    return m_signIn && m_signIn->failed;
}

bool WebTab::signInInsecure() const
{
    return m_signIn && m_signIn->insecure;
}

QString WebTab::signInSavedUser() const
{
    return m_signIn ? m_signIn->savedUser : QString();
}

void WebTab::answerSignIn(const QString &user, const QString &password, bool save)
{
    // A sign-in needs a user name (taken as typed); the password may be empty.
    if (!m_signIn || user.isEmpty())
        return;
    const QString key = m_signIn->key;
    // Answering without saving removes what was stored under this key. If the vault fails, that is
    // only logged and the sign-in still goes on.
    try {
        if (save)
            WebSignInVault::store(
                QJsonDocument(QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}})
                    .toJson(QJsonDocument::Compact),
                key);
        else
            WebSignInVault::remove(key);
    } catch (const std::exception &e) {
        qCInfo(lcBrowser) << "A web sign-in could not be kept:" << e.what();
    }
    // Counted so that another challenge for this key in the same load is shown as a failed
    // attempt.
    m_signInAnswers[key] = m_signInAnswers.value(key) + 1;
    if (m_signIn->request) {
        QMetaObject::invokeMethod(m_signIn->request, "dialogAccept", Q_ARG(QString, user), Q_ARG(QString, password));
        m_signIn->request->deleteLater();
    }
    endSignIn();
}

void WebTab::declineSignIn()
{
    if (!m_signIn)
        return;
    if (m_signIn->request) {
        QMetaObject::invokeMethod(m_signIn->request, "dialogReject");
        m_signIn->request->deleteLater();
    }
    endSignIn();
}

void WebTab::endSignIn()
{
    m_signIn.reset();
    Q_EMIT signInChanged();
}

// The offered link is dropped whether or not the desktop managed to open it.
void WebTab::openElsewhere()
{
    if (m_elsewhere)
        QDesktopServices::openUrl(m_elsewhere->opens);
    dismissElsewhere();
}

void WebTab::dismissElsewhere()
{
    if (!m_elsewhere)
        return;
    m_elsewhere.reset();
    Q_EMIT elsewhereChanged();
}

void WebTab::askDialog(QObject *request)
{
    // There is no dialogs object once the destructor has begun to delete it.
    if (!m_dialogs)
        return;
    m_dialogs->ask(request, m_view ? m_view->window() : nullptr);
}

void WebTab::askFiles(QObject *request)
{
    m_files->ask(request, pageURL().value_or(address()));
}

QObject *WebTab::fileChooserObject() const
{
    return m_files;
}

QObject *WebTab::dialogsObject() const
{
    return m_dialogs ? m_dialogs->presenter() : nullptr;
}

// The handlers hold a QPointer and not the bare tab, so each can still be called after the tab is
// gone: no link is then being offered, none is kept, and tabAllows() is not asked.
void WebTab::makeDecider()
{
    QPointer<WebTab> self(this);
    WebTabDecider::Handlers handlers;
    handlers.apps = ExternalLink::desktopLookup();
    // Tells the decider whether a link is already waiting for the person's answer.
    handlers.offering = [self] { return self && self->m_elsewhere.has_value(); };
    handlers.openElsewhere = [self](ExternalLink link) {
        if (!self)
            return;
        self->m_elsewhere = std::move(link);
        Q_EMIT self->elsewhereChanged();
    };
    handlers.allowsNavigation = [self](const QUrl &url, WebTabDecider::NavigationType type) {
        return !self || self->tabAllows(url, type);
    };
    handlers.signsIn = true;
    m_decider.setHandlers(std::move(handlers));
}

bool WebTab::allowsNavigation(const QUrl &url, int type, bool mainFrame)
{
    // The engine's number is held within the known types: one past redirect is taken as redirect,
    // which tabAllows() checks, and a negative one as type 0.
    const auto kind = static_cast<WebTabDecider::NavigationType>(
        std::clamp(type, 0, int(WebTabDecider::NavigationType::redirect)));
    return m_decider.decide(url, kind, mainFrame ? WebTabDecider::Target::mainFrame : WebTabDecider::Target::subframe)
        == WebTabDecider::Decision::allow;
}

bool WebTab::opensNewWindowHere(const QUrl &url, bool userInitiated)
{
    return m_decider.decideNewWindow(url, userInitiated) == WebTabDecider::Decision::loadHere;
}

bool WebTab::tabAllows(const QUrl &url, WebTabDecider::NavigationType type)
{
    using Type = WebTabDecider::NavigationType;
    if (m_agentSites.isEmpty())
        return true;
    // The person took the page elsewhere: the agent's sites no longer hold it.
    if (type == Type::linkClicked || type == Type::formSubmitted) {
        m_agentSites.clear();
        return true;
    }
    // These navigations can happen without the person choosing them, so the agent's rule is asked,
    // but only for an item that came from a chat and when a rule was given.
    if (type == Type::other || type == Type::redirect) {
        const auto entry = item();
        if (!entry || !entry->fromChat || !m_context.agent.allowsRedirect)
            return true;
        // The rule gets the server's own address, the form in which the item's address is stored.
        return m_context.agent.allowsRedirect(serverSide(url), *entry);
    }
    // Any type not named above passes without asking and leaves the agent's sites in place.
    return true;
}

void WebTab::noteUsed()
{
    // Input the app makes itself reaches the page as trusted events and is reported as use too.
    // The time of the person's last use therefore stays unchanged while the agent is acting in
    // this tab.
    const bool acting = m_context.agent.acting && m_context.agent.acting(m_itemID);
    if (!acting)
        m_personUsedAt = m_context.now();
    // Reported in both cases, whether the person or the agent used the page.
    if (m_context.agent.reportActive)
        m_context.agent.reportActive(m_itemID);
}
