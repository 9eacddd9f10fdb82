#pragma once

// vantle-service started by a test on loopback, with a data folder of its own; stopped with the
// object. Tests find the program through VANTLE_SERVICE_PATH.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ServiceProcess {
public:
    // "serve --data <temp> --port 0" plus `extra` (default: --plain on 127.0.0.1).
    explicit ServiceProcess(QStringList extra = {QStringLiteral("--plain")});
    ~ServiceProcess();
    // Ends the service now (as when its host goes away); the object then answers nothing more.
    void stop();
    bool listening() const { return !m_address.isEmpty(); }
    // "http://127.0.0.1:<port>", or "https://127.0.0.1:<port>#sha256:<hex>" over TLS.
    QString address() const { return m_address; }
    QString pin() const { return m_pin; }
    // Its data folder, where the operator's catalogues go ("prices.json").
    QString dataFolder() const { return m_data.path(); }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_address;
    QString m_pin;
};
