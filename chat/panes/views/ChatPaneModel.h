#pragma once

// ChatPaneModel: one chat's side pane and tab tray for the views: the chat's tabs in tray order
// with their titles, symbols and menus, the front tab, the note, the split of the width, the
// layout buttons, the tray's form, and the actions on tabs (bring forward, close with the
// running-program question, close the others, move, move to the server, open outside).

#include "chat/panes/ChatOpening.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <tuple>

class AppModel;
class KeyedList;
Q_MOC_INCLUDE("ui/KeyedList.h")
#include "ui/model/PaneLayoutState.h"

class ChatPaneModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString chatID READ chatID WRITE setChatID NOTIFY targetChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY targetChanged)

    // Each tab: {id, kind ("terminal", "files", "browser"), title, symbol, front, divider,
    // canMoveToServer, closeLabel, closeHelp, menu (list of item names), serverID, terminalID,
    // itemID, address, path; for a page: waiting, an ask of the browser agent waits in it}.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    // The same tabs as a list whose rows come, go and change one by one (for the tray's strips).
    Q_PROPERTY(KeyedList *tabList READ tabList CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The front tab (as tabs gives it), or an empty map.
    Q_PROPERTY(QVariantMap front READ front NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(double storedWidth READ storedWidth NOTIFY changed)
    // "Open in <browser>" with the desktop's default browser.
    Q_PROPERTY(QString openOutsideLabel READ openOutsideLabel CONSTANT)
    // The layout preset in force ("half", "paneOnly", "chatOnly" or "custom") and the whole width.
    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY changed)
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY changed)
    // The pane's width in `total`; pane only (shown, preset paneOnly, a front tab); the layouts
    // the toolbar buttons offer ("chatOnly", "half", "paneOnly").
    Q_PROPERTY(double paneWidth READ paneWidth NOTIFY changed)
    Q_PROPERTY(bool paneOnly READ paneOnly NOTIFY changed)
    // The least width the chat and its pane need side by side (the window makes room for it).
    Q_PROPERTY(double minimumWidth READ minimumWidth NOTIFY changed)
    Q_PROPERTY(QStringList layoutButtons READ layoutButtons NOTIFY changed)
    // The layout the chat is in, as the View menu checks it.
    Q_PROPERTY(QString currentLayout READ currentLayout NOTIFY changed)
    // Layout changes the person chose (a layout button or menu item, a double-click on the
    // divider) spring into place; a drag, a resize or anything else moves at once.
    Q_PROPERTY(bool springing READ springing NOTIFY springingChanged)
    // How the pane moves, for the views: {layoutSpring, layoutDamping, tabsSpring, tabsDamping}
    // (Qt Quick spring terms) and {gripFade, waitingFade} in milliseconds.
    Q_PROPERTY(QVariantMap motion READ motion CONSTANT)
    // The last close that failed, for the failure alert; empty when none.
    Q_PROPERTY(QString problem READ problem WRITE setProblem NOTIFY problemChanged)

public:
    explicit ChatPaneModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString chatID() const { return m_chatID; }
    void setChatID(const QString &id);
    QString serverID() const;
    void setServerID(const QString &id);

    QVariantList tabs() const;
    KeyedList *tabList() const { return m_tabList; }
    bool shown() const;
    QVariantMap front() const;
    QString note() const;
    double storedWidth() const;
    QString openOutsideLabel() const;
    QString problem() const { return m_problem; }
    void setProblem(const QString &problem);

    QString preset() const { return m_preset; }
    void setPreset(const QString &preset);
    double total() const { return m_total; }
    void setTotal(double total);
    double paneWidth() const;
    bool paneOnly() const;
    double minimumWidth() const;
    QStringList layoutButtons() const;
    QString currentLayout() const;
    // A divider drag from `start` by `translation`: the preset becomes custom and every chat's
    // pane takes the width; endDrag() saves it.
    Q_INVOKABLE double drag(double start, double translation, double total, PaneLayoutState *layout);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void applyLayout(const QString &layout, PaneLayoutState *state);
    // The double-click on the divider: half and half, the stored width kept.
    Q_INVOKABLE void halfAndHalf(PaneLayoutState *state);
    Q_INVOKABLE void toggleShown();
    bool springing() const { return m_springing; }
    // The change that follows springs into place; settled() when the spring has come to rest.
    Q_INVOKABLE void startSpring();
    Q_INVOKABLE void settled();
    static QVariantMap motion();

    // The tray's form ("plusOnly", "folded", "strip", "scrolls") and room. `areaWidth` < 0 means
    // no chat area; `crowdedAt` < 0 none; `titleWidth` < 0: no title.
    Q_INVOKABLE QVariantMap trayFit(double areaWidth, bool buttonsAtStart, double crowdedAt, double titleWidth) const;
    Q_INVOKABLE QVariantList stripWidths(const QVariantList &ideals, double width) const;

    Q_INVOKABLE void bringToFront(const QString &id);
    // Closes the tab, or answers true without closing when a program runs in its terminal (the
    // view asks, then calls closeConfirmed).
    Q_INVOKABLE bool close(const QString &id);
    Q_INVOKABLE void closeConfirmed(const QString &id);
    // Closes the other tabs in tray order, or answers true without closing when one of them is a
    // terminal and `confirmed` is false.
    Q_INVOKABLE bool closeOthers(const QString &id, bool confirmed);
    Q_INVOKABLE int otherCount(const QString &id) const;
    // Drops tab `dragged` onto tab `target`: true when it moved.
    Q_INVOKABLE bool drop(const QString &dragged, const QString &target);
    Q_INVOKABLE void moveToServer(const QString &id);
    Q_INVOKABLE void openOutside(const QString &id);
    // The one-site question's "Clear Website Data": the site of `address` (its whole host).
    Q_INVOKABLE void clearSiteData(const QString &address);
    Q_INVOKABLE void dismissNote();

    Q_INVOKABLE void newBrowserTab();
    Q_INVOKABLE void newTerminal();
    Q_INVOKABLE void showFiles();

    // Rules the views and tests share.
    static QString openingTitle(const ChatOpening &opening, AppModel &app);
    static QString openingSymbol(const ChatOpening &opening, AppModel &app);
    static bool canMoveToServer(const ChatOpening &opening, AppModel &app);
    static bool programRunning(const ChatOpening &opening, AppModel &app);
    // "Open in <name>": the desktop's default web browser, else "Open in Browser".
    static QString defaultBrowserName();

Q_SIGNALS:
    void targetChanged();
    void changed();
    void problemChanged();
    void springingChanged();

private:
    void watch();
    // What a layout change can move: the pane shown, Pane Only, the pane's width.
    std::tuple<bool, bool, double> shape() const;
    QList<ChatOpening> openings() const;
    std::optional<ChatOpening> opening(const QString &id) const;
    void closeOpening(const ChatOpening &opening, bool report);

    QString m_chatID;
    QUuid m_serverID;
    QString m_problem;
    QString m_preset = QStringLiteral("custom");
    double m_total = 0;
    bool m_springing = false;
    KeyedList *m_tabList = nullptr;
    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watches;
};
