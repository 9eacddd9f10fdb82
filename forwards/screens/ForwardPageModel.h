#pragma once

// The page of one saved port forward in the main window's detail area: what it does, where it
// leads, whether it runs, its traffic, what to type to use it, and its actions (open, edit,
// start or stop, serve through the VPN, start with the app, and the answers to a port held by another program). Every
// text is made here from the store and the runner; the view lays it out. While the forward runs,
// its status is read again once a second.

#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardRunner.h"
#include "forwards/SavedForward.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ForwardPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // The forward shown: the main window's forward selection (a UUID text).
    Q_PROPERTY(QString forwardId READ forwardId NOTIFY changed)
    // False when the forward or its server is gone: the placeholder shows.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString placeholderTitle READ placeholderTitle CONSTANT)
    Q_PROPERTY(QString placeholderDescription READ placeholderDescription CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    // A note when the forward listens beyond loopback; empty otherwise.
    Q_PROPERTY(QString exposure READ exposure NOTIFY changed)
    // "running", "starting", "stopped", "waiting", "failed" or "inUse".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(QString route READ route NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // What Copy puts on the clipboard.
    Q_PROPERTY(QString copyText READ copyText NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString connections READ connections NOTIFY changed)
    Q_PROPERTY(QString sent READ sent NOTIFY changed)
    Q_PROPERTY(QString received READ received NOTIFY changed)
    Q_PROPERTY(bool showsProxyHelp READ showsProxyHelp NOTIFY changed)
    Q_PROPERTY(QString proxyHelp READ proxyHelp CONSTANT)
    Q_PROPERTY(bool startAutomatically READ startAutomatically NOTIFY changed)
    Q_PROPERTY(bool showsOpen READ showsOpen NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
    Q_PROPERTY(QString openHelp READ openHelp NOTIFY changed)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString startStopTitle READ startStopTitle NOTIFY changed)
    Q_PROPERTY(QString startStopSymbol READ startStopSymbol NOTIFY changed)
    Q_PROPERTY(QString startStopHelp READ startStopHelp NOTIFY changed)
    // The port-in-use answers: "Use Port N" when a free port was found, and "Retry".
    Q_PROPERTY(QString usePortTitle READ usePortTitle NOTIFY changed)
    Q_PROPERTY(QString usePortHelp READ usePortHelp NOTIFY changed)
    Q_PROPERTY(QString retryHelp READ retryHelp NOTIFY changed)
    // Serving through the VPN (a local forward only): whether it is served now, where it is
    // reached inside the VPN then (empty otherwise), a line about it and the button's words.
    Q_PROPERTY(bool canServe READ canServe NOTIFY changed)
    Q_PROPERTY(bool served READ served NOTIFY changed)
    Q_PROPERTY(QString vpnAddress READ vpnAddress NOTIFY changed)
    Q_PROPERTY(QString vpnNote READ vpnNote NOTIFY changed)
    Q_PROPERTY(QString serveTitle READ serveTitle NOTIFY changed)

public:
    explicit ForwardPageModel(QObject *parent = nullptr);
    ~ForwardPageModel() override;

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);

    QString forwardId() const;
    bool available() const { return m_forward.has_value(); }
    QString placeholderTitle() const;
    QString placeholderDescription() const;
    QString title() const;
    QString subtitle() const { return m_serverName; }
    QString header() const;
    QString footer() const;
    QString exposure() const;
    QString statusKind() const;
    QString statusText() const;
    QString warning() const;
    QString route() const;
    QString address() const;
    QString copyText() const;
    bool running() const { return m_state.kind == ForwardRunner::State::Kind::running; }
    QString connections() const;
    QString sent() const;
    QString received() const;
    bool showsProxyHelp() const;
    QString proxyHelp() const;
    bool startAutomatically() const;
    bool showsOpen() const { return link().has_value(); }
    QString openTitle() const;
    QString openHelp() const;
    bool isOn() const;
    QString startStopTitle() const;
    QString startStopSymbol() const;
    QString startStopHelp() const;
    QString usePortTitle() const;
    QString usePortHelp() const;
    QString retryHelp() const;
    bool canServe() const;
    bool served() const { return m_vpnAddress.has_value(); }
    QString vpnAddress() const { return m_vpnAddress.value_or(QString()); }
    QString vpnNote() const;
    QString serveTitle() const;

    // The actions.
    Q_INVOKABLE void open();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void setStartAutomatically(bool on);
    Q_INVOKABLE void usePort();
    Q_INVOKABLE void retry();
    // Serves the forward through the VPN, or stops serving it.
    Q_INVOKABLE void serveOrStop();

    // Reads the status again now (the view's poll, which runs on the app clock).
    static constexpr Duration pollInterval = std::chrono::seconds(1);

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    void read();
    void keepPolling();
    std::optional<qint64> runningPort() const;
    std::optional<QUrl> link() const;

    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_links;
    std::optional<SavedForward> m_forward;
    QString m_serverName;
    ForwardRunner::State m_state;
    bool m_on = false;
    std::optional<QString> m_vpnAddress;
    QString m_vpnHost;
    KeyedTask m_poll;
};
