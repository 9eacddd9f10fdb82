#pragma once

// The "Check for Updates" row of the device settings: while a check the person started runs the
// button is disabled and a progress indicator shows; then it says "Vantle is up to date", or that
// the check failed, or opens the update's address. With an update offered but no address to open
// (the package manager updates the app here) it says so. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class AppStatus;

class UpdateCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString said READ said NOTIFY changed)

public:
    explicit UpdateCheck(AppStatus *status = nullptr, QObject *parent = nullptr);

    // Opens an address in the desktop; whether it was taken.
    std::function<bool(const QUrl &)> openURL;

    bool checking() const { return m_checking; }
    const QString &said() const { return m_said; }

    // The button: starts a check unless one runs.
    Q_INVOKABLE void press();
    // The check the button starts (awaitable for tests).
    QCoro::Task<void> run();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppStatus> m_status;
    bool m_checking = false;
    QString m_said;
};
