#pragma once

#include <QString>
#include <QByteArray>
#include <exception>
#include <optional>

// An error that carries the sentence shown to the user. what() gives the same sentence as UTF-8.
class UserError : public std::exception {
public:
    explicit UserError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    virtual QString message() const { return m_message; }

protected:
    void setMessage(QString message)
    {
        m_message = std::move(message);
        m_utf8 = m_message.toUtf8();
    }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Thrown by a cancelled task at its next check (sleep, deadline, TaskHandle::throwIfCancelled).
class TaskCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "The task was cancelled."; }
};

// A JSON text or value that does not have the expected shape.
class DecodeError : public std::exception {
public:
    explicit DecodeError(QString detail) : m_detail(std::move(detail)), m_utf8(m_detail.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString detail() const { return m_detail; }

private:
    QString m_detail;
    QByteArray m_utf8;
};

// The one error type of the core layer's calls. Callers match on kind().
class CoreError : public UserError {
public:
    enum class Kind {
        hostKeyChanged,       // expected and presented host key texts
        daemonError,          // code, message, detail
        failed,               // message
        portTaken,            // port, message
        connectionFailed,     // connectionKind, detail
        signedOut,            // message
        accountKeyChanged,    // message
        ssh,                  // message
        authenticationFailed, // no offered credential was accepted
        notConnected,         // made by the app
    };

    // Kinds of connectionFailed. The numeric codes are the ones the connection reads.
    enum class ConnectionKind {
        connectionRefused = 0,
        timedOut = 1, // also: the attempt outlived its limit (the app's watchdog)
        hostNotFound = 2,
        networkUnreachable = 3, // also: blocked by the local network permission
        otherFailure = 4,
        // The server closed the connection before its SSH greeting: it takes no new connections
        // from here for now (too many at once, or a penalty after failed logins). The detail is
        // the line it sent first, if any.
        turnedAway = 5,
    };

    static CoreError hostKeyChanged(QString expected, QString presented);
    static CoreError daemonError(int code, QString message, QString detail = {});
    static CoreError failed(QString message);
    static CoreError portTaken(int port, QString message);
    static CoreError connectionFailed(ConnectionKind kind, QString detail);
    static CoreError signedOut(QString message = {});
    static CoreError accountKeyChanged(QString message = {});
    static CoreError ssh(QString message);
    static CoreError authenticationFailed();
    static CoreError notConnected();

    Kind kind() const { return m_kind; }
    // The text of failed, ssh, signedOut, accountKeyChanged, daemonError and portTaken.
    QString text() const { return m_text; }
    // daemonError: the reply's detail; connectionFailed: the detail; hostKeyChanged: the presented key.
    QString detail() const { return m_detail; }
    // hostKeyChanged: the pinned key.
    QString expected() const { return m_expected; }
    int code() const { return m_code; }
    int port() const { return m_code; }
    ConnectionKind connectionKind() const { return m_connectionKind; }
    int connectionCode() const { return static_cast<int>(m_connectionKind); }

private:
    CoreError(Kind kind, QString description);
    Kind m_kind;
    QString m_text;
    QString m_detail;
    QString m_expected;
    int m_code = 0;
    ConnectionKind m_connectionKind = ConnectionKind::otherFailure;
};

// A failure of a key that signs (a device key in the vault).
class SignerError : public UserError {
public:
    using UserError::UserError;
};

// The code of a daemon's error reply; none for every other failure.
std::optional<int> daemonErrorCode(const std::exception_ptr &error);

// The text of any exception for logs and alerts: UserError's sentence, or what().
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);
