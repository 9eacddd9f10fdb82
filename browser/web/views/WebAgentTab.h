#pragma once

// A live web tab as the browser agent sees it: its entry's address, its loading, the sites the
// agent took it to, and the agent's in-page script run in the page's app world. The tab may go
// while the agent holds this; everything then answers as an empty tab and script calls fail.
//
// Main thread only.

#include "browser/AgentTab.h"

#include <QPointer>

class WebTab;

class WebAgentTab final : public AgentTab {
public:
    explicit WebAgentTab(WebTab *tab);

    WebTab *webTab() const { return m_tab; }
    void setTab(WebTab *tab) { m_tab = tab; }

    std::optional<QUrl> itemURL() const override;
    int committed() const override;
    std::optional<QString> problem() const override;
    bool hasStarted() const override;
    void start() override;
    bool isLoading() const override;
    std::optional<QUrl> waitingToOpen() const override;
    void setWaitingToOpen(const std::optional<QUrl> &url) override;
    QStringList agentSites() const override;
    void addAgentSite(const QString &siteDomain) override;
    void noteAgentSite(const QString &siteDomain) override;
    void agentNavigate(const QUrl &url) override;
    QString pageTitle() const override;
    std::optional<QUrl> backAddress() const override;
    // Throws AgentRefusal (failed) with the script's own message when the operation throws, or
    // when the page gives no answer.
    QCoro::Task<QJsonValue> callScript(QString op, QJsonObject args) override;
    std::optional<QPointF> viewPoint(QPointF pagePoint) const override;

    void goBack() override;
    bool isShown() const override;
    QCoro::Task<void> realClick(QPointF viewPoint) override;
    QCoro::Task<void> realPress(QPointF viewPoint) override;
    std::function<void()> keepKeyboard() override;
    // Ctrl+A, as a person selects a field's text on this desktop.
    void selectAll() override;
    // Committed as an input method commits text, all at once.
    void insertText(const QString &text) override;
    void pressKey(const QString &text, int key) override;
    double zoom() const override;
    QCoro::Task<QByteArray> picture(QSizeF region, std::optional<int> width) override;
    QCoro::Task<std::pair<QByteArray, bool>> wholePage() override;

private:
    QPointer<WebTab> m_tab;
};
