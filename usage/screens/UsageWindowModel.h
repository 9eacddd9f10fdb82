#pragma once

// The usage window's model: the period shown (This Month on opening, not stored), its loading
// (waking resting servers, then the period's report, the plans and the custom providers, one
// period at a time), the form's refresh, and everything the window shows, read again whenever
// the usage store, the saved servers, the keys or a chat's status change.

#include "core/TaskHandle.h"
#include "usage/UsagePeriod.h"
#include "usage/screens/UsageScreen.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class UsageWindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // 0 This Month, 1 Last Month, 2 Last 7 Days.
    Q_PROPERTY(int period READ periodIndex WRITE setPeriodIndex NOTIFY periodChanged)
    Q_PROPERTY(QStringList periodTitles READ periodTitles CONSTANT)
    Q_PROPERTY(QVariantMap screen READ screen NOTIFY screenChanged)

public:
    explicit UsageWindowModel(QObject *parent = nullptr);
    ~UsageWindowModel() override;

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    UsagePeriod period() const { return m_period; }
    int periodIndex() const { return int(m_period); }
    void setPeriodIndex(int index);
    QStringList periodTitles() const;
    QVariantMap screen() const { return m_screen; }
    // What the window shows, before it is put in words.
    UsageSnapshot snapshot() const;
    // Shows `sample` in place of what the store holds (the screenshots' made-up usage).
    void pin(UsageSnapshot sample);

    // The form's refresh: the same steps, every load forced.
    Q_INVOKABLE void refresh();
    // A plan account row's checkbox.
    Q_INVOKABLE void toggleWatched(const QString &service, const QString &watchKey, bool watched);
    // A "By Chat" row: asks for the chat's window when the line names both its server and chat.
    Q_INVOKABLE void openLine(const QString &serverID, const QString &sessionID);

Q_SIGNALS:
    void appChanged();
    void periodChanged();
    void screenChanged();
    void openChat(const QString &serverID, const QString &sessionID);

private:
    void load();
    void read();
    void follow();

    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_links;
    QList<QMetaObject::Connection> m_connectionLinks;
    UsagePeriod m_period = UsagePeriod::thisMonth;
    QVariantMap m_screen;
    KeyedTask m_load;
    int m_generation = 0;
    std::optional<UsageSnapshot> m_pinned;
};

// Whether some connected server has a chat mid-turn (working or asking for approval).
bool turnsStillRunning(AppModel &app);
