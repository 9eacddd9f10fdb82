#pragma once

// The daemon's terminals: one terminal, the list, an attach reply and the output and exit
// notifications.

#include "core/Date.h"
#include "connection/wire/DaemonCoders.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct TerminalInfo {
    QString id; // "ssh-" + UUID for a shell this device opened over its own SSH session
    QString title;
    std::optional<QString> cwd;
    qint64 cols = 0;
    qint64 rows = 0;
    Date createdAt;
    Date updatedAt;
    QString status; // "ended" once the program ended
    std::optional<qint64> exitCode;
    std::optional<bool> busy;
    std::optional<QString> program;
    std::optional<QString> signIn;
    std::optional<QString> fromChat;

    static TerminalInfo fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const TerminalInfo &) const = default;

    bool isEnded() const { return status == QLatin1String("ended"); }
    // The status line of the terminal list: "Terminal", "This device only", "Ended · exit 0", "Ended".
    QString statusLabel() const;
};

struct TerminalList {
    QList<TerminalInfo> terminals;
    static TerminalList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const TerminalList &) const = default;
};

struct TerminalAttach {
    TerminalInfo terminal;
    qint64 offset = 0; // stream position of the first byte of `replay`
    QString replay;    // Base64 of the output still held, kept as sent
    bool truncated = false;
    std::optional<bool> alternateScreen;

    static TerminalAttach fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const TerminalAttach &) const = default;
};

struct TerminalOutput {
    QString terminalId;
    qint64 offset = 0;
    QString data; // Base64, kept as sent
    // The bytes themselves when the session decoded them on the way (`data` is then empty).
    std::optional<QByteArray> bytes;

    // The output's bytes (none when `data` is not standard Base64).
    QByteArray decoded() const;
    // What it holds, for bounds on what is kept.
    qsizetype size() const { return bytes ? bytes->size() : data.size(); }

    static TerminalOutput fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const TerminalOutput &) const = default;
};

struct TerminalExit {
    QString terminalId;
    std::optional<qint64> code;

    static TerminalExit fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const TerminalExit &) const = default;
};

size_t qHash(const TerminalInfo &value, size_t seed = 0) noexcept;
