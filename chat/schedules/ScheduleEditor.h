#pragma once

// The editor of one daemon-side schedule that is not a chat's repeat: its name, agent, folder,
// prompt and goal mode, repeat and time zone, permissions, fresh-chat and on/off flags, the agent's
// options and the choice of the server's API key or the signed-in provider plan, all saved with
// one "schedules.update" (the daemon's lists are read again after it). Filled once from the
// schedule as listed; a failed save shows why and keeps every field. Main thread only.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/RequestParams.h"
#include "connection/wire/ScheduleInfo.h"

#include <QObject>
#include <QPointer>
#include <QTime>
#include <QVariantList>

#include "agents/AgentOptionsSection.h"
class ServerConnection;

class ScheduleEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString agent READ agent NOTIFY changed)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(bool asGoal READ asGoal WRITE setAsGoal NOTIFY changed)
    // The raw value of the repeat kind ("minutes", "hourly", "daily", "weekdays", "weekly", "monthly").
    Q_PROPERTY(QString repeatKind READ repeatKindText WRITE setRepeatKindText NOTIFY changed)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY changed)
    Q_PROPERTY(int minuteOfHour READ minuteOfHour WRITE setMinuteOfHour NOTIFY changed)
    // The time of day as "HH:MM"; a typed text that is no time leaves it as it was.
    Q_PROPERTY(QString time READ timeText WRITE setTimeText NOTIFY changed)
    Q_PROPERTY(QString weekday READ weekday WRITE setWeekday NOTIFY changed)
    Q_PROPERTY(int dayOfMonth READ dayOfMonth WRITE setDayOfMonth NOTIFY changed)
    Q_PROPERTY(QString timeZone READ timeZone CONSTANT)
    // "ask", "auto" or "full".
    Q_PROPERTY(QString permissions READ permissionsText WRITE setPermissionsText NOTIFY changed)
    Q_PROPERTY(bool freshSession READ freshSession WRITE setFreshSession NOTIFY changed)
    Q_PROPERTY(bool scheduleEnabled READ scheduleEnabled WRITE setScheduleEnabled NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // Picker rows, each {value, text}.
    Q_PROPERTY(QVariantList agents READ agentRows NOTIFY changed)
    Q_PROPERTY(QVariantList repeats READ repeatRows NOTIFY changed)
    Q_PROPERTY(QVariantList minuteChoices READ minuteChoices CONSTANT)
    Q_PROPERTY(QVariantList minuteOfHourChoices READ minuteOfHourChoices CONSTANT)
    Q_PROPERTY(QVariantList weekdays READ weekdayRows CONSTANT)
    Q_PROPERTY(QVariantList days READ dayRows CONSTANT)
    Q_PROPERTY(QVariantList permissionChoices READ permissionRows CONSTANT)
    Q_PROPERTY(QString goalFooter READ goalFooter NOTIFY changed)
    Q_PROPERTY(QString runFooter READ runFooter NOTIFY changed)
    Q_PROPERTY(AgentOptionsSection *options READ options NOTIFY optionsChanged)
    // The key section: shown for a listed agent with a plan; a picker once the plan is signed in,
    // else the sign-in button.
    Q_PROPERTY(bool keySection READ hasKeySection NOTIFY changed)
    Q_PROPERTY(bool keyPicker READ keyPicker NOTIFY changed)
    Q_PROPERTY(QVariantList keyChoices READ keyChoices NOTIFY changed)
    // The picked row's value: "" for the server's default.
    Q_PROPERTY(QString keyChoice READ keyChoiceText WRITE setKeyChoiceText NOTIFY changed)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY changed)
    Q_PROPERTY(QString planFooter READ planFooter NOTIFY changed)

public:
    enum class Repeat { minutes, hourly, daily, weekdays, weekly, monthly };

    // `serverName` words the footer and the failure of a save.
    ScheduleEditor(ScheduleInfo existing, QString serverName, ServerConnection *connection, QObject *parent = nullptr);
    ~ScheduleEditor() override;

    QString title() const { return tr("Edit Schedule"); }
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString agent() const { return m_agent; }
    // The user picked an agent: its options load anew and its key choices replace the editor's.
    Q_INVOKABLE void pickAgent(const QString &agent);
    QString folder() const { return m_folder; }
    void setFolder(const QString &v);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &v);
    bool asGoal() const { return m_asGoal; }
    void setAsGoal(bool v);
    Repeat repeatKind() const { return m_repeatKind; }
    void setRepeatKind(Repeat v);
    QString repeatKindText() const;
    void setRepeatKindText(const QString &raw);
    static QString label(Repeat kind);
    int minutes() const { return m_minutes; }
    void setMinutes(int v);
    int minuteOfHour() const { return m_minuteOfHour; }
    void setMinuteOfHour(int v);
    QTime time() const { return m_time; }
    QString timeText() const;
    void setTimeText(const QString &typed);
    QString weekday() const { return m_weekday; }
    void setWeekday(const QString &v);
    int dayOfMonth() const { return m_dayOfMonth; }
    void setDayOfMonth(int v);
    QString timeZone() const { return m_timeZone; }
    Permissions permissions() const { return m_permissions; }
    void setPermissions(Permissions v);
    QString permissionsText() const;
    void setPermissionsText(const QString &raw);
    bool freshSession() const { return m_freshSession; }
    void setFreshSession(bool v);
    bool scheduleEnabled() const { return m_enabled; }
    void setScheduleEnabled(bool v);
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }
    const QMap<QString, QString> &config() const { return m_config; }
    const StringMap &keys() const { return m_keys; }
    AgentOptionsSection *options() const { return m_options; }

    bool canSave() const;
    QList<Repeat> offeredRepeats() const;
    QVariantList agentRows() const;
    QVariantList repeatRows() const;
    static QVariantList minuteChoices();
    static QVariantList minuteOfHourChoices();
    static QVariantList weekdayRows();
    static QVariantList dayRows();
    static QVariantList permissionRows();
    QString goalFooter() const;
    QString runFooter() const;

    // A stored time of day ("9:05", "09:05", "9") as a time; none when it is no time of day.
    static std::optional<QTime> timeOfDay(const QString &text);
    ScheduleEvery scheduleEvery() const;
    ScheduleParams params() const;

    // The key section.
    std::optional<AgentInfo> chosenAgent() const;
    bool hasKeySection() const;
    bool keyPicker() const;
    // The variable the section edits: the plan's first, else "OPENAI_API_KEY".
    QString keyVariable() const;
    std::optional<QString> keyChoice(const QString &variable) const;
    void setKeyChoice(const QString &variable, const std::optional<QString> &choice);
    QVariantList keyChoices() const;
    QString keyChoiceText() const;
    void setKeyChoiceText(const QString &value);
    QString signInTitle() const;
    QString planFooter() const;
    // Asks for the chosen agent's plan sign-in (signInRequested); once it has gone well the plan
    // is picked for the variable (planSignedIn).
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void planSignedIn(const QString &variable, const QString &planID);

    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    void optionsChanged();
    void signInRequested(const QString &agent, const QString &variable, const QString &planID);
    // Saved: the sheet closes.
    void dismissed();

private:
    void load();
    void makeOptions();
    template <typename T>
    void assign(T &field, const T &value);

    ScheduleInfo m_existing;
    QString m_serverName;
    QPointer<ServerConnection> m_connection;
    QString m_name, m_agent, m_folder, m_prompt;
    bool m_asGoal = false;
    Repeat m_repeatKind = Repeat::daily;
    int m_minutes = 15;
    int m_minuteOfHour = 0;
    QTime m_time = QTime(9, 0);
    QString m_weekday = QStringLiteral("monday");
    int m_dayOfMonth = 1;
    QString m_timeZone;
    Permissions m_permissions = Permissions::autoMode;
    QMap<QString, QString> m_config;
    bool m_freshSession = true;
    bool m_enabled = true;
    bool m_loaded = false;
    bool m_working = false;
    QString m_problem;
    StringMap m_keys;
    AgentOptionsSection *m_options = nullptr;
};
