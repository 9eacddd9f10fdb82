#pragma once

// The holder of a listening port from the Linux process tables: the kernel's lists of TCP sockets
// (net/tcp, net/tcp6) give the listening sockets of the port, and each process's open files name
// the sockets it holds. This process is looked at first. Processes this user may not look into
// are passed over.

#include "core/platform/PortHolder.h"

#include <functional>

class ProcPortHolders final : public PortHolderLookup {
public:
    // `procRoot` is where the process tables are ("/proc"); `applicationName` names the
    // application an executable belongs to (by default from the desktop's application entries).
    explicit ProcPortHolders(QString procRoot = QStringLiteral("/proc"),
                             std::function<std::optional<QString>(const QString &executable)> applicationName = {});

    std::optional<PortHolder> holder(qint64 port) const override;

    // The name the desktop's application entries give an executable (matched by the program of
    // their Exec or TryExec line); entries hidden from menus or run in a terminal do not count.
    static std::optional<QString> desktopApplicationName(const QString &executable);

private:
    std::optional<QString> applicationOf(qint32 pid) const;
    std::optional<QString> processName(qint32 pid) const;

    QString m_root;
    std::function<std::optional<QString>(const QString &)> m_applicationName;
};
