#pragma once

// The small mark at the trailing end of a server's row (and on its tile) that tells how the app's
// link to the server stands: a dot, a spinner, a lock, a crossed network, turning arrows, a
// warning, or the ring of a link put to rest, whose checked-ago texts are written again every
// 60 seconds on the app clock.

#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ServerConnection;
Q_MOC_INCLUDE("connection/ServerConnection.h")

struct ReachabilityMark {
    // "resting", "idle", "connecting", "reachable", "locked", "offNetwork", "reconnecting" or
    // "unreachable".
    QString kind;
    // The symbol of the symbol marks; empty for the dots, the spinner and the ring.
    QString symbol;
    // "secondary", "green" or "orange".
    QString color;
    QString accessibilityLabel;
    bool operator==(const ReachabilityMark &) const = default;
};

class ServerReachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(ServerConnection *connection READ connection WRITE setConnection NOTIFY connectionChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY markChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY markChanged)
    Q_PROPERTY(QString color READ color NOTIFY markChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY markChanged)
    // The resting ring's help ("Resting. Checked 5 min ago") and label ("Resting, checked 5
    // minutes ago"); empty unless resting.
    Q_PROPERTY(QString restingHelp READ restingHelp NOTIFY markChanged)
    Q_PROPERTY(QString restingLabel READ restingLabel NOTIFY markChanged)

public:
    static constexpr Duration restingRefresh = 60s;

    explicit ServerReachability(QObject *parent = nullptr);
    ~ServerReachability() override;

    // The link is up: connected, or logged in over SSH without a daemon.
    static bool linkUp(const ServerConnection &connection);
    // Put to rest because it was idle, and idle since.
    static bool atRest(const ServerConnection &connection);
    static ReachabilityMark markOf(const ServerConnection &connection);
    static QString restingHelpText(const std::optional<Date> &checkedAt, const Date &now);
    static QString restingLabelText(const std::optional<Date> &checkedAt, const Date &now);

    ServerConnection *connection() const;
    void setConnection(ServerConnection *connection);
    QString kind() const { return m_mark.kind; }
    QString symbol() const { return m_mark.symbol; }
    QString color() const { return m_mark.color; }
    QString accessibilityLabel() const { return m_mark.accessibilityLabel; }
    QString restingHelp() const { return m_restingHelp; }
    QString restingLabel() const { return m_restingLabel; }

Q_SIGNALS:
    void connectionChanged();
    void markChanged();

private:
    void update();
    void stopTimer();

    QPointer<ServerConnection> m_connection;
    QList<QMetaObject::Connection> m_watch;
    ReachabilityMark m_mark;
    QString m_restingHelp;
    QString m_restingLabel;
    ClockTimer m_timer;
    bool m_timing = false;
};
