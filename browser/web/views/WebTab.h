#pragma once

// The live page of one web entry of the browser: opening an address (through the server's forward
// when the page is a development server on the server's loopback), following each load to its
// end, writing the address and title back into the entry, wording failures and blank HTTP error
// pages, answering HTTP sign-ins from the keyring or by asking the person, and the navigations
// the page may make while the agent drives it. The page itself is a Qt WebEngine view the tab
// makes once and keeps for its life; whichever view shows the tab puts it on screen.
//
// Main thread only. BrowserTabs makes, keeps and drops the tabs.

#include "browser/BrowserItem.h"
#include "browser/BrowserRoute.h"
#include "browser/ExternalLink.h"
#include "browser/web/views/WebLoadErrors.h"
#include "browser/web/views/WebTabDecider.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class BrowserDiagnostics;
class BrowserItemStore;
class QQmlEngine;
class QQuickItem;
class QWebEngineFindTextResult;
class WebPageBridge;
class WebTabDialogs;
class WebFileChooser;
class WebProfile;

// What the agent knows of its work in the tabs; the browser agent fills it in (absent: the agent
// never acts).
struct WebAgentHooks {
    // The agent is acting in the entry's tab now.
    std::function<bool(const QUuid &itemID)> acting;
    // When the agent last acted in the entry's tab.
    std::function<std::optional<QDateTime>(const QUuid &itemID)> lastDriven;
    // A navigation the page itself makes (a redirect, a script) while the agent drives the tab.
    std::function<bool(const QUrl &address, const BrowserItem &item)> allowsRedirect;
    // The person allows the agent's download of `name` from `address`.
    std::function<QCoro::Task<bool>(QString name, QUrl address, BrowserItem item)> allowsDownload;
    // The person used the entry's page (the agent may tell its chat).
    std::function<void(const QUuid &itemID)> reportActive;
};

// Everything a tab reads and calls. Pointers may be null where a part of the app is absent.
struct WebTabContext {
    QPointer<BrowserItemStore> items;
    BrowserRoute::Sources sources;
    QPointer<WebProfile> profile;
    QQmlEngine *engine = nullptr;
    BrowserDiagnostics *diagnostics = nullptr;
    // A load ended: the entry, its address as the server sees it, and the page's title.
    std::function<void(const QUuid &itemID, const QUrl &address, const std::optional<QString> &title)> pageLoaded;
    WebAgentHooks agent;
    // The clock the use marker and the download decision read.
    std::function<QDateTime()> now = [] { return Clock::current().now().toQDateTime(); };
};

class WebTab : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_MOC_INCLUDE(<QWebEngineFindTextResult>)
    QML_ELEMENT
    QML_UNCREATABLE("Tabs come from the web engine")
    Q_PROPERTY(QString itemID READ itemIDText CONSTANT)
    Q_PROPERTY(QQuickItem *view READ view CONSTANT)
    Q_PROPERTY(QObject *bridge READ bridgeObject CONSTANT)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(QString addressTitle READ addressTitle NOTIFY addressChanged)
    Q_PROPERTY(QString addressText READ addressText NOTIFY addressChanged)
    // The entry's address as its server sees it (a server-local page's own, not its forward's
    // end): the chat's access to the page is the access to this address.
    Q_PROPERTY(QUrl address READ address NOTIFY addressChanged)
    Q_PROPERTY(int committed READ committed NOTIFY committedChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signInChanged)
    Q_PROPERTY(QString signInPlace READ signInPlace NOTIFY signInChanged)
    Q_PROPERTY(QString signInRealm READ signInRealm NOTIFY signInChanged)
    Q_PROPERTY(bool signInFailed READ signInFailed NOTIFY signInChanged)
    Q_PROPERTY(bool signInInsecure READ signInInsecure NOTIFY signInChanged)
    Q_PROPERTY(QString signInSavedUser READ signInSavedUser NOTIFY signInChanged)
    Q_PROPERTY(QObject *dialogs READ dialogsObject CONSTANT)
    // The chooser of the page's file inputs (a WebFileChooser).
    Q_PROPERTY(QObject *fileChooser READ fileChooserObject CONSTANT)
    Q_PROPERTY(QString elsewhereApp READ elsewhereApp NOTIFY elsewhereChanged)
    Q_PROPERTY(QString elsewhereAddress READ elsewhereAddress NOTIFY elsewhereChanged)
    // What the page's view reports: loading, its progress (0 to 1) and its history.
    Q_PROPERTY(bool loading READ isLoading NOTIFY pageStateChanged)
    Q_PROPERTY(double loadProgress READ loadProgress NOTIFY pageStateChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY pageStateChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY pageStateChanged)

public:
    // The fixed texts.
    static QString blankAddress() { return QStringLiteral("about:blank"); }
    static QString emptyAddressText();

    WebTab(const BrowserItem &item, WebTabContext context, QObject *parent = nullptr);
    ~WebTab() override;

    QUuid itemID() const { return m_itemID; }
    QString itemIDText() const;
    QUuid serverID() const { return m_serverID; }
    const WebTabContext &context() const { return m_context; }
    // The Qt WebEngine view (a WebEngineView item) and the bridge of its page.
    QQuickItem *view() const { return m_view; }
    WebPageBridge *bridge() const { return m_bridge; }
    QObject *bridgeObject() const;

    // The entry's address: none when the entry is gone or is a document.
    std::optional<QUrl> itemURL() const;
    std::optional<BrowserItem> item() const;
    // The page's current address (none while it has none).
    std::optional<QUrl> pageURL() const;
    QString pageTitle() const;

    QString problem() const { return m_problem.value_or(QString()); }
    bool hasProblem() const { return m_problem.has_value(); }
    void setProblem(const std::optional<QString> &problem);
    // The page is reached only through the VPN, which is off: set by an open, cleared by the
    // next navigation.
    const std::optional<BrowserRoute::NeedsVPN> &needsVPN() const { return m_needsVPN; }
    void setNeedsVPN(const std::optional<BrowserRoute::NeedsVPN> &needs);
    const std::optional<BrowserRoute::Route> &route() const { return m_route; }
    int committed() const { return m_committed; }
    const QSet<QString> &agentSites() const { return m_agentSites; }
    std::optional<QDateTime> personUsedAt() const { return m_personUsedAt; }
    bool forwardOff() const { return m_forwardOff; }
    void setForwardOff(bool off) { m_forwardOff = off; }
    bool started() const { return m_started; }
    // An address the agent is about to open here: the address field shows it meanwhile.
    void setWaitingToOpen(const std::optional<QUrl> &address);
    std::optional<QUrl> waitingToOpen() const { return m_waitingToOpen; }
    // The site domains the agent took the tab to.
    void addAgentSite(const QString &siteDomain) { m_agentSites.insert(siteDomain); }
    void setAgentSite(const QString &siteDomain) { m_agentSites = {siteDomain}; }
    // The page is loading now, how far (0 to 1), and whether its history goes back or forward.
    bool isLoading() const;
    double loadProgress() const;
    bool canGoBack() const;
    bool canGoForward() const;

    // The view that draws the page (one at a time); none while no view holds it. Observers hear
    // only real changes.
    std::optional<QUuid> shownIn() const { return m_shownIn; }
    void setShownIn(const std::optional<QUuid> &viewID);
    // The address of the last entry of the back list as the server sees it; none when there is
    // nothing to go back to.
    std::optional<QUrl> backAddress() const;

    QString addressTitle() const;
    QString addressText() const;
    QUrl address() const { return itemURL().value_or(QUrl()); }

    // Opens the entry's address the first time.
    Q_INVOKABLE void start();
    // A plain navigation: maps an address inside the tunnel to its forward, clears the problem
    // and the VPN note, and opens it (not awaited).
    void navigate(const std::optional<QUrl> &address);
    void agentNavigate(const QUrl &address);
    void goTyped(const QUrl &address);
    // The person's text from the address field; false when it names no address.
    Q_INVOKABLE bool goTypedText(const QString &text);
    void noteAgentSite(const QUrl &address);
    // Routes and loads an address; its end is followed by the page's loading reports.
    QCoro::Task<void> open(QUrl address);
    // A reload; after the forward was turned off under the page, the address is opened afresh.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void stop();
    // Writes the page's address (as the server sees it) and title into the entry.
    Q_INVOKABLE void noteCommitted();

    // Looks for `text` in the page, from the current match on (nothing: takes the marks off);
    // the answer comes as textFound().
    void findText(const QString &text, bool backward);

    // Runs a script in the app's world of the page (see WebPageBridge::call).
    QCoro::Task<std::optional<QJsonValue>> runScript(QString body, QJsonObject args = {});
    // Turns a blank HTTP error page (status 400 and up) into the tab's problem.
    QCoro::Task<void> noteErrorStatus(int status);

    // The sign-in the person is asked for: answer it (saving it under its key when `save`, or
    // forgetting the saved one when not) or turn it down.
    Q_INVOKABLE void answerSignIn(const QString &user, const QString &password, bool save);
    Q_INVOKABLE void declineSignIn();
    bool signingIn() const { return m_signIn.has_value(); }
    QString signInPlace() const;
    QString signInRealm() const;
    bool signInFailed() const;
    bool signInInsecure() const;
    QString signInSavedUser() const;
    // The keyring key of a sign-in: server id, "|", scheme "://" host ":" port (the server-side
    // end for a routed page), "|", realm.
    static QString signInKey(const QUuid &serverID, const QString &scheme, const QString &place, const QString &realm);

    // A link for another application the page asked for.
    std::optional<ExternalLink> elsewhere() const { return m_elsewhere; }
    QString elsewhereApp() const { return m_elsewhere ? m_elsewhere->app : QString(); }
    QString elsewhereAddress() const { return m_elsewhere ? m_elsewhere->shownAddress() : QString(); }
    Q_INVOKABLE void openElsewhere();
    Q_INVOKABLE void dismissElsewhere();

    // The person used the page.
    void noteUsed();

    // Reports of the page's view (WebTabPage.qml).
    Q_INVOKABLE void noteLoading(int status, const QUrl &url, int errorCode, int errorDomain, const QString &errorString);
    Q_INVOKABLE void noteUrlChanged();
    // The page's web process ended (Qt WebEngine's termination status).
    Q_INVOKABLE void notePageStopped(int terminationStatus);
    Q_INVOKABLE void askSignIn(QObject *request);
    // Whether a navigation of the page goes ahead (Qt WebEngine's navigation types).
    Q_INVOKABLE bool allowsNavigation(const QUrl &url, int type, bool mainFrame);
    // A JavaScriptDialogRequest of the page: shown over the tab, answered when the person has.
    Q_INVOKABLE void askDialog(QObject *request);
    // A FileDialogRequest of the page's file input: the tab's chooser asks the person.
    Q_INVOKABLE void askFiles(QObject *request);
    QObject *fileChooserObject() const;
    WebFileChooser *fileChooser() const { return m_files; }
    // The page's dialogs shown or waiting (a PageDialogPresenter).
    QObject *dialogsObject() const;
    WebTabDialogs *dialogs() const { return m_dialogs; }
    // Whether a window the page asks for opens its address in this tab (else it opens nowhere).
    Q_INVOKABLE bool opensNewWindowHere(const QUrl &url, bool userInitiated);
    WebTabDecider &decider() { return m_decider; }

Q_SIGNALS:
    void problemChanged();
    void needsVPNChanged();
    void addressChanged();
    void committedChanged();
    void signInChanged();
    void elsewhereChanged();
    void pageStateChanged();
    // The page's answer to a find in it: how many matches, and which is current (from 1).
    void textFound(int matches, int active);
    void shownInChanged();
    // A load ended (succeeded, failed or stopped).
    void loadEnded();

private Q_SLOTS:
    void noteFound(const QWebEngineFindTextResult &result);

private:
    struct SignIn {
        QPointer<QObject> request;
        QString key;
        QString place;
        QString realm;
        bool failed = false;
        bool insecure = false;
        QString savedUser;
    };
    void makeView();
    // Words, logs and shows a failed load (nothing when it is not to be shown).
    void noteFailure(const WebLoadErrors::Failure &failure, const std::optional<QUrl> &opening);
    void makeDecider();
    // The tab's own check of a navigation of its page: the agent's redirect rule.
    bool tabAllows(const QUrl &url, WebTabDecider::NavigationType type);
    bool appGone() const;
    std::optional<QString> serverName() const;
    bool serverLocal() const;
    void storeAddress(const QUrl &address, const std::optional<QString> &title);
    void endSignIn();
    void countCommit();
    QUrl serverSide(const QUrl &loaded) const;

    QUuid m_itemID;
    QUuid m_serverID;
    WebTabContext m_context;
    QQuickItem *m_view = nullptr;
    WebPageBridge *m_bridge = nullptr;
    std::optional<QString> m_problem;
    std::optional<BrowserRoute::NeedsVPN> m_needsVPN;
    std::optional<BrowserRoute::Route> m_route;
    std::optional<QUrl> m_waitingToOpen;
    std::optional<QUuid> m_shownIn;
    std::optional<QUrl> m_opening; // the address the running open was given
    std::optional<ExternalLink> m_elsewhere;
    WebTabDecider m_decider;
    WebTabDialogs *m_dialogs = nullptr;
    WebFileChooser *m_files = nullptr;
    std::optional<SignIn> m_signIn;
    QHash<QString, int> m_signInAnswers; // answers given per key since the last finished load
    QSet<QString> m_agentSites;
    std::optional<QDateTime> m_personUsedAt;
    int m_committed = 0;
    int m_lastStatus = 0;
    bool m_started = false;
    bool m_forwardOff = false;
    bool m_settingURL = false;
};
