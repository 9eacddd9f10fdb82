#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

// An interactive shell on an SSH session (a channel with a terminal). Main thread.
class SshTerminal {
public:
    virtual ~SshTerminal() = default;

    // The next chunk of output; none once the shell's stream has ended.
    virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
    virtual QCoro::Task<void> write(QByteArray bytes) = 0;
    virtual QCoro::Task<void> resize(quint32 cols, quint32 rows) = 0;
    // Ends the shell; never throws.
    virtual QCoro::Task<void> close() = 0;
};
