#pragma once

// What the app does about the desktop keyring: whether it can be used now, the words that say why
// not and how to fix it, unlocking it or trying again, and, by the person's choice, keeping this
// device's SSH key in a key file so that a desktop without a keyring can still add servers (saved
// passwords and API keys still need the keyring). Main thread.

#include <QObject>
#include <QString>

#include <functional>

class AppModel;

class KeyringAccess : public QObject {
    Q_OBJECT
    // The keyring is locked or absent (or refused this device's key): the notice shows.
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    // It runs but is locked, so it can be asked to unlock (else the way out is to try again).
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // "Unlock Keyring" or "Try Again".
    Q_PROPERTY(QString retryTitle READ retryTitle NOTIFY changed)
    // This device's key can be kept in a key file instead: no device key is at hand and none is in
    // a file yet.
    Q_PROPERTY(bool offersKeyFile READ offersKeyFile NOTIFY changed)
    // This device's key is kept in its key file.
    Q_PROPERTY(bool keyInFile READ keyInFile NOTIFY changed)
    // The question asked before the key goes to a file, naming the file.
    Q_PROPERTY(QString keyFileQuestion READ keyFileQuestion CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // Why the last unlock or key file failed; empty when it didn't.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit KeyringAccess(AppModel &app, QObject *parent = nullptr);

    bool unavailable() const;
    bool locked() const;
    QString title() const;
    QString detail() const;
    QString retryTitle() const;
    bool offersKeyFile() const;
    bool keyInFile() const;
    static QString keyFileQuestion();
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }

    // Asks a locked keyring to unlock (its own prompt shows), else tries again; once it answers,
    // the device key and the stores that could not read it load again and the servers waiting
    // for it connect.
    Q_INVOKABLE void unlock();
    // Lets calls reach the keyring again and loads again what could not be read.
    Q_INVOKABLE void tryAgain();
    // Makes this device's key in its key file (the person agreed), and connects the servers that
    // were waiting for a key.
    Q_INVOKABLE void keepKeyInFile();

    // The window is on screen: when the app put off reading the keyring until now, this device's
    // key is loaded (or made) away from the main thread, so that a prompt of the keyring never
    // freezes the window, then the stores that could not read it read it again and the servers
    // waiting for it connect. `working` meanwhile.
    void startAfterWindow();

    // The desktop was unlocked (its screen, or the machine woke): a keyring found locked before is
    // looked at again, without a prompt, and used again when it is unlocked now.
    void desktopUnlocked();

    // Asks the keyring to unlock and calls back with whether it did; the app sets the desktop's,
    // tests their own.
    std::function<void(QObject *context, std::function<void(bool unlocked)> done)> askToUnlock;
    // Looks at the keyring without a prompt: whether it is unlocked now, and whether it holds a
    // locked keyring now (one that a turned-down prompt left locked). The app sets the desktop's.
    std::function<bool()> unlockedNow;
    std::function<bool()> lockedNow;

    // Something changed that the texts read (the app calls it after the device key was tried).
    void refresh();

Q_SIGNALS:
    void changed();

private:
    // Lets calls reach the keyring again and loads what could not be read; with `reconnect` the
    // servers waiting for it connect.
    void reload(bool reconnect = true);
    // What could not be read while the keyring refused reads it again: the API keys, the held SSH
    // keys, the saved passwords' list and the account waiting to be reopened.
    void readWhatWaited();
    void setProblem(const QString &problem);

    AppModel &m_app;
    bool m_working = false;
    QString m_problem;
};
