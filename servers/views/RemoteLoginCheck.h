#pragma once

// The Remote Login guide's waiting: it tries the target at once and then two seconds after each
// failure, while the sheet shows; a refused connection (nothing listens yet) is the expected state
// and shows no problem, any other failure shows its wording. One second after the target answers,
// `ready` hands its identity back to the caller. Also the guide's sentences.

#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class RemoteLoginCheck : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // What the sentences name, and what the default check tries: the target host and port,
    // through the relay server when one is given.
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY textsChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY textsChanged)
    Q_PROPERTY(bool isThisMac READ isThisMac WRITE setIsThisMac NOTIFY textsChanged)
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(QString viaServerID MEMBER viaServerID)
    // Starts checking when the component is complete (false: call start()).
    Q_PROPERTY(bool running MEMBER m_autoStart)

    Q_PROPERTY(bool answered READ answered NOTIFY stateChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY stateChanged)
    Q_PROPERTY(QString introduction READ introduction NOTIFY textsChanged)
    Q_PROPERTY(QString accessText READ accessText NOTIFY textsChanged)
    // This computer runs Linux: its own SSH server is what is off, and the steps are Linux ones
    // (the name `isThisMac` stays the caller's: "the target is this computer").
    Q_PROPERTY(bool showsLinuxSteps READ showsLinuxSteps NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString stepsHeader READ stepsHeader NOTIFY textsChanged)
    Q_PROPERTY(QString answeredText READ answeredText NOTIFY textsChanged)

public:
    static constexpr double retryAfter = 2;
    static constexpr double readyAfter = 1;

    explicit RemoteLoginCheck(QObject *parent = nullptr);
    ~RemoteLoginCheck() override;

    QString target() const { return m_target; }
    void setTarget(const QString &text);
    QString user() const { return m_user; }
    void setUser(const QString &text);
    bool isThisMac() const { return m_isThisMac; }
    void setIsThisMac(bool value);
    bool answered() const { return m_answered; }
    // The last failure that was not a refused connection; none after a refusal.
    const std::optional<QString> &otherProblem() const { return m_otherProblem; }
    QString footer() const;
    QString introduction() const;
    QString accessText() const;
    bool showsLinuxSteps() const { return m_isThisMac; }
    QString title() const;
    QString stepsHeader() const;
    QString answeredText() const;

    int port = 22;
    QString viaServerID;
    // The check the caller gives; by default it fetches the target's host key.
    std::function<QCoro::Task<HostIdentity>()> check;

    Q_INVOKABLE void start();
    // The sheet closed: no further check runs and `ready` never follows.
    Q_INVOKABLE void stop();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textsChanged();
    void stateChanged();
    void ready(const HostIdentity &identity);
    // For views: the identity's three texts.
    void readyWith(const QString &hostKey, const QString &fingerprint, const QString &keyType);

private:
    QCoro::Task<HostIdentity> defaultCheck();

    QString m_target;
    QString m_user;
    bool m_isThisMac = false;
    bool m_answered = false;
    bool m_autoStart = true;
    std::optional<QString> m_otherProblem;
    std::optional<TaskHandle> m_loop;
};
