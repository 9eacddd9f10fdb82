#include "servers/ConnectionErrors.h"

#include "core/Errors.h"
#include "servers/LoginCheck.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("describeConnectionError", text);
}

// The server's name where it opens a sentence, and where it stands inside one.
struct Names {
    QString opening;
    QString inner;
};

QString describeCoreError(const CoreError &error, const std::optional<QString> &serverName, const Names &n)
{
    using Kind = CoreError::Kind;
    using ConnectionKind = CoreError::ConnectionKind;
    switch (error.kind()) {
    case Kind::hostKeyChanged:
        return n.opening + tr("'s identity has changed, so Vantle stopped before sending anything. ")
            + tr("If the server was rebuilt, check its new identity and pin it again.");
    case Kind::daemonError:
    case Kind::failed:
    case Kind::portTaken:
        return error.text();
    case Kind::connectionFailed:
        switch (error.connectionKind()) {
        case ConnectionKind::connectionRefused:
            return tr("Nothing") + (serverName ? tr(" at ") + *serverName : QString())
                + tr(" is accepting SSH connections. If it's a Mac, Remote Login is off.");
        case ConnectionKind::timedOut:
            return n.opening + tr(" didn't answer. Check the address, and that this device is on the same network or VPN.");
        case ConnectionKind::hostNotFound:
            return tr("Couldn't find ") + n.inner
                + tr(" on the network. Check the name. A Mac's name ending in .local is at the bottom of its Sharing settings.");
        case ConnectionKind::networkUnreachable:
            return tr("This device can't reach ") + n.inner + tr("'s network.");
        case ConnectionKind::otherFailure:
            return error.detail();
        }
        return error.detail();
    case Kind::signedOut:
        return tr("This device was signed out of your account. Sign in again to sync.");
    case Kind::accountKeyChanged:
        return tr("A device was removed from your account, so its encryption key changed. Enter your master password to continue.");
    case Kind::ssh: {
        const QString lower = error.text().toLower();
        if (lower.contains(u"refused"))
            return n.opening + tr(" refused the connection.");
        if (lower.contains(u"timed out") || lower.contains(u"timeout"))
            return n.opening + tr(" didn't answer.");
        if (lower.contains(u"lookup") || lower.contains(u"resolve"))
            return tr("Couldn't find ") + n.inner + tr(" on the network.");
        return error.text();
    }
    case Kind::authenticationFailed:
        return n.opening + tr(" didn't accept the login.");
    case Kind::notConnected:
        break;
    }
    return tr("The connection to ") + n.inner + tr(" closed.");
}
} // namespace

QString describeConnectionError(const std::exception &error, const std::optional<QString> &serverName,
                                const std::optional<QString> &host)
{
    const auto *core = dynamic_cast<const CoreError *>(&error);
    if (core && host && isLocalHostName(*host) && core->kind() == CoreError::Kind::connectionFailed
        && core->connectionKind() == CoreError::ConnectionKind::networkUnreachable)
        return tr("macOS is blocking Vantle from your local network. Allow Vantle in System Settings → Privacy & Security → "
                  "Local Network, then try again.");
    const Names names = serverName ? Names{*serverName, *serverName} : Names{tr("The server"), tr("the server")};
    if (core)
        return describeCoreError(*core, serverName, names);
    // A signer's error and every other error written for the user keep their own sentence.
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

QString describeConnectionError(const std::exception_ptr &error, const std::optional<QString> &serverName,
                                const std::optional<QString> &host)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeConnectionError(e, serverName, host);
    } catch (...) {
        return tr("Something went wrong.");
    }
}
