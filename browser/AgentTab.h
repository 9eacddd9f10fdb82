#pragma once

// What the browser agent needs of one live web tab: its address, its loading state, the page it
// waits to open for the person's answer, the sites the agent took it to, and the in-page script.
// The browser's web tabs provide it; tests stand in fakes. Main thread only.

#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QByteArray>
#include <QSizeF>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AgentTab {
public:
    virtual ~AgentTab() = default;

    // The address of the tab's entry (follows each committed navigation); none for a document.
    virtual std::optional<QUrl> itemURL() const = 0;
    // Navigations the page has committed, and its load failure when it has one.
    virtual int committed() const = 0;
    virtual std::optional<QString> problem() const = 0;
    virtual bool hasStarted() const = 0;
    // Loads the entry's address the first time; does nothing afterwards.
    virtual void start() = 0;
    // The page is loading now.
    virtual bool isLoading() const = 0;
    // The address the tab waits to open once the person allows it (shown as the tab's state).
    virtual std::optional<QUrl> waitingToOpen() const = 0;
    virtual void setWaitingToOpen(const std::optional<QUrl> &url) = 0;
    // The site domains the agent took the tab to, in the order they were added.
    virtual QStringList agentSites() const = 0;
    virtual void addAgentSite(const QString &siteDomain) = 0;
    // The agent opened the site in the tab: it becomes the tab's only agent site.
    virtual void noteAgentSite(const QString &siteDomain) = 0;
    // Opens an address as the agent's navigation: its site becomes the tab's only agent site.
    virtual void agentNavigate(const QUrl &url) = 0;
    virtual QString pageTitle() const = 0;
    // The address the last entry of the page's back list is known by to the person; none when
    // there is nothing to go back to.
    virtual std::optional<QUrl> backAddress() const = 0;
    // Runs one operation of the agent's in-page script; throws when the call fails.
    virtual QCoro::Task<QJsonValue> callScript(QString op, QJsonObject args) = 0;
    // A point of the page as a point of the tab's view; none when the view is gone, is in no
    // window, or the point lies outside it.
    virtual std::optional<QPointF> viewPoint(QPointF pagePoint) const = 0;

    // ---- Acting (view points as viewPoint gives them) ----
    // Loads the last entry of the page's back list (nothing when there is none).
    virtual void goBack() = 0;
    // The tab's view is on screen somewhere.
    virtual bool isShown() const = 0;
    // A real click as a person makes it; the keyboard stays where it was when that was outside.
    virtual QCoro::Task<void> realClick(QPointF viewPoint) = 0;
    // A real move, press and release, taking the keyboard into the page.
    virtual QCoro::Task<void> realPress(QPointF viewPoint) = 0;
    // Notes who has the keyboard now; the call given back returns it there when that was
    // outside the view.
    virtual std::function<void()> keepKeyboard() = 0;
    // Into the page's focused field: select all, insert text as typed, one key down and up.
    virtual void selectAll() = 0;
    virtual void insertText(const QString &text) = 0;
    virtual void pressKey(const QString &text, int key) = 0;

    // ---- Pictures ----
    // Page zoom: view pixels per page pixel.
    virtual double zoom() const = 0;
    // A PNG of the view's `region` from its top left corner, `width` pixels wide when given.
    // Throws when the engine gives no picture.
    virtual QCoro::Task<QByteArray> picture(QSizeF region, std::optional<int> width) = 0;
    // A PNG of the whole page within the caps, and whether it was cut short.
    virtual QCoro::Task<std::pair<QByteArray, bool>> wholePage() = 0;
};
