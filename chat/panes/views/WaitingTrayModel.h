#pragma once

// WaitingTrayModel: the bar under a chat and its side pane that lists the browser agent's asks
// waiting for the person in the chat's tabs (access to a site, one act in a tab), with where each
// waits, what it asks and why, and the answers. The rules (which asks, in which order, how many
// are listed, their texts) are the static functions below. In its window, Return or Enter allows
// the first ask once it has stood first for a second (never an ask that involves money), and
// Escape refuses it, unless a field or page takes the typing or a modifier is held.

#include "browser/BrowserAgent.h"
#include "chat/panes/ChatOpening.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class AppModel;
class QQuickItem;

class WaitingTrayModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString chatID READ chatID WRITE setChatID NOTIFY changed)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY changed)
    // Under a web tab: the tab's browser item. The tray is then that of the chat that opened the
    // page, on the page's server, looking at the page; a page no chat opened has no tray.
    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY changed)
    // The tray's width: one-line rows from 940 points on.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool oneLine READ oneLine NOTIFY changed)
    // Some ask waits: the tray shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The listed asks: {id (the tab's opening id), kind ("access" or "approval"), symbol, tint,
    // whereText, thisTab, title, question, detail, asked (seconds since the reference date),
    // canStop (an approval: Stop takes the tab back to looking), onlyHere (the approval offers to
    // allow without asking again in the tab), onlyHereTip, opens (it asks to open a page), and
    // for an address: lead, host and path (the host ends in "/" or "?"; the path ends in "?")}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    // The more-or-less button's title; empty while fewer than four asks wait.
    Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY changed)
    // Goes up once a second while asks wait: the rows' time left follows it.
    Q_PROPERTY(int tick READ tick NOTIFY ticked)
    // The window whose keys answer the first ask.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    // One waiting ask with its tab: the tab's place among the chat's openings (1-based; none for
    // a tab the chat opened that is not among them) and whether the person is looking at it.
    struct Entry {
        BrowserAgent::Ask ask;
        ChatOpening opening;
        std::optional<int> number;
        bool thisTab = false;
    };

    explicit WaitingTrayModel(QObject *parent = nullptr);
    ~WaitingTrayModel() override;
    void classBegin() override {}
    void componentComplete() override;
    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);

    QString chatID() const { return m_chatID; }
    void setChatID(const QString &id);
    QString serverID() const;
    void setServerID(const QString &id);
    QString itemID() const;
    void setItemID(const QString &id);
    double width() const { return m_width; }
    void setWidth(double width);
    bool oneLine() const { return m_width >= 940; }
    bool shown() const;
    QVariantList rows() const;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString moreLabel() const;

    // Answers the ask waiting in the tab: allow or refuse.
    Q_INVOKABLE void answer(const QString &openingID, bool allow);
    // Allows the approval waiting in the tab and stops asking about its site in that tab.
    Q_INVOKABLE void allowOnlyHere(const QString &openingID);
    // Stops the agent in the ask's tab: what waits there is refused, drive goes back to look.
    Q_INVOKABLE void stop(const QString &openingID);
    // Brings the ask's tab to the front of the chat's pane.
    Q_INVOKABLE void showTab(const QString &openingID);

    int tick() const { return m_tick; }
    // An ask asked at `asked` (seconds since the reference date), now: {text ("4:59 left"), share
    // (of its time still left, 0 to 1), late (30 seconds or less left)}.
    Q_INVOKABLE QVariantMap timeLeft(double asked) const;
    // An ask waits this long for its answer.
    static constexpr double askSeconds = 300;
    static QString timeLeftText(const Date &asked, const Date &now);
    static double timeLeftShare(const Date &asked, const Date &now);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    // A key pressed in the window: true when it answered the first ask (the key goes no further).
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool typing);
    // The item with the keyboard focus takes typing: an editable text field or text, a web page,
    // or anything else that takes text input.
    static bool takesTyping(const QQuickItem *focus);

    // The chat's waiting asks in tray order: those in the chat's tabs by tab order, then those in
    // tabs the chat opened that are not among its tabs (by item id); the tab looked at first.
    static QList<Entry> collectAsks(AppModel &app, const QString &chatID, const QUuid &serverID,
                                    const std::optional<ChatOpening> &lookingAt);
    // The asks listed and how many are not: all of fewer than four, or all when expanded; else the
    // first alone.
    static std::pair<QList<Entry>, int> shownAsks(const QList<Entry> &asks, bool expanded);
    // "Waiting for you: 2 browser requests".
    static QString waitingTitle(int count);
    static QString whereText(const Entry &entry);
    static QString title(const Entry &entry);
    static QString question(const Entry &entry);
    static QString detail(const Entry &entry);
    // "On <site>, until this tab closes. Payments always ask."
    static QString onlyHereTip(const Entry &entry);
    // Before every answer and every jump to the tab: the person's use of a row is attention to
    // its tab.
    static void used(AppModel *app, const Entry &entry);

Q_SIGNALS:
    void changed();
    void windowChanged();
    void ticked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch();
    // A web tab's tray takes the chat and server of the page's item.
    void followItem();
    // The tab the person looks at: the pane's front tab while the pane is shown.
    std::optional<ChatOpening> lookedAt() const;
    QList<Entry> asks() const;
    std::optional<Entry> entry(const QString &openingID) const;
    // Notes when another ask (or none) became the first: Return waits a second from then.
    void noteTop();
    void answerEntry(const Entry &entry, bool allow);
    // While asks wait, a tick every second.
    void keepTicking();

    QPointer<AppModel> m_app;
    QString m_chatID;
    QUuid m_serverID;
    // A web tab's tray: its item, whose chat and server it follows.
    QUuid m_itemID;
    double m_width = 0;
    bool m_expanded = false;
    QList<QMetaObject::Connection> m_watches;
    QPointer<QQuickWindow> m_window;
    std::optional<QUuid> m_topID;
    // By the clock's uptime; none until an ask first stands first.
    std::optional<Duration> m_topSince;
    int m_tick = 0;
    std::optional<ClockTimer> m_ticking;
};
