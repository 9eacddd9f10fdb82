#pragma once

// One running app per profile (data folder). The first start takes a lock file in the data folder
// and listens on a local socket named after that folder, in the user's private runtime folder; a
// later start on the same folder finds the lock taken, asks the running app through the socket to
// bring its window to the front, and ends without reading or writing any store: two apps would each
// write whole store files from their own memory and lose each other's changes. A lock left by an
// app that died is taken over.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the profile's lock; true when this process is its one app, which then answers later
    // starts (raiseRequested). False when another live process holds it.
    bool claim();
    // From a later start: asks the running app to come to the front; true once it answered within
    // `waitMs`. Blocks the calling thread meanwhile.
    bool raiseRunning(int waitMs = 5000) const;
    // The same, handing the running app a clicked notification's user info (a JSON object of
    // texts) to open.
    bool openInRunning(const QByteArray &userInfoJson, int waitMs = 5000) const;

    // The same, handing the running app a link it was started with (a clicked "vantle:" link).
    bool openLinkInRunning(const QString &link, int waitMs = 5000) const;

    // Where the lock and the socket are.
    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another start on this profile asked for the app's window.
    void raiseRequested();
    // Another start on this profile asked the app to open a clicked notification.
    void openRequested(const QByteArray &userInfoJson);
    // Another start on this profile was given a link to open.
    void linkRequested(const QString &link);

private:
    void answer();
    bool send(const QByteArray &line, int waitMs) const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
