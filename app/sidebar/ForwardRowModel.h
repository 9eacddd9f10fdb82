#pragma once

// What one port forward's sidebar row shows: a saved forward (its name, short route and on/off
// switch) or a forward started for a web page (the server port, its state line and a switch that
// only turns it off). The kind's symbol is tinted while the forward really runs; the switch shows
// whether it is on, which is the person's wish. Route lines use the port the forward really
// listens on while it runs. It follows the store, the runner and the revealed forward.

#include "forwards/ForwardRunner.h"
#include "forwards/SavedForward.h"

#include <QObject>
#include <QPointer>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ForwardRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(QString forwardId READ forwardId WRITE setForwardId NOTIFY inputsChanged)
    // A forward started for a web page (found in the runner's pages, not the store).
    Q_PROPERTY(bool page READ page WRITE setPage NOTIFY inputsChanged)
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY inputsChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString kindSymbol READ kindSymbol NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY changed)
    Q_PROPERTY(QString switchTooltip READ switchTooltip NOTIFY changed)
    // The browser asks the person to look at this row.
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)

public:
    explicit ForwardRowModel(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    QString forwardId() const;
    void setForwardId(const QString &id);
    bool page() const { return m_page; }
    void setPage(bool page);
    QString serverName() const { return m_serverName; }
    void setServerName(const QString &name);

    bool exists() const { return m_forward.has_value(); }
    QString title() const;
    QString caption() const;
    QString tooltip() const;
    QString kindSymbol() const;
    bool running() const { return m_state.kind == ForwardRunner::State::Kind::running; }
    bool isOn() const;
    QString switchLabel() const;
    QString switchTooltip() const;
    bool revealed() const { return m_revealed; }

    // The switch: on starts the forward, off stops it (a page forward is turned off; it never
    // shows off). Neither waits.
    Q_INVOKABLE void setSwitch(bool on);

    // The symbol of a forward's kind.
    static QString symbolFor(SavedForward::Kind kind);

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    void watch();
    void read();
    std::optional<qint64> runningPort() const;

    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_links;
    QUuid m_id;
    bool m_page = false;
    QString m_serverName;
    std::optional<SavedForward> m_forward;
    ForwardRunner::State m_state;
    bool m_on = false;
    bool m_kept = false;
    bool m_revealed = false;
};
