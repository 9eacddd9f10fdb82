/*
 * Turns an exception into a sentence for the person. A stored exception is rethrown to reach its
 * type; then a CoreError goes to describeCoreError, another UserError keeps its own message, and
 * any other standard exception gives its what() text. The address tried and the hint about the
 * server's system are worked out before describeCoreError runs, though only a refused connection
 * uses them. Sentences are joined from separately translated fragments, so the spaces at the
 * fragments' ends are part of the wording.
 */
#include "servers/ConnectionErrors.h"

#include "core/Errors.h"
#include "servers/LoginCheck.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSysInfo>

namespace {
QString connectionErrorsText(const char *text)
{
    return QCoreApplication::translate("describeConnectionError", text);
}

// The server's name where it opens a sentence, and where it stands inside one.
struct Names {
    // The two differ only in the fallback, "The server" and "the server"; a given name fills both
    // unchanged.
    QString opening;
    QString inner;
};

// The address and port tried, as a person would write them ("10.0.0.5:2222", "[::1]:22"); empty
// without both.
QString targetOf(const std::optional<QString> &host, std::optional<quint16> port)
{
    if (!host || !port)
        return {};
    QString address = host->trimmed();
    while (address.startsWith(QLatin1Char('[')))
        address.remove(0, 1);
    while (address.endsWith(QLatin1Char(']')))
        address.chop(1);
    if (address.isEmpty())
        return {};
    if (address.contains(QLatin1Char(':')))
        address = QLatin1Char('[') + address + QLatin1Char(']');
    return address + QLatin1Char(':') + QString::number(*port);
}

// Whether the host is this computer: a loopback address or name, or its own host name. Its SSH
// server is a Linux one, so no other system's switch is worth naming.
bool isThisComputer(const std::optional<QString> &host)
{
    if (!host)
        return false;
    QString name = host->trimmed().toLower();
    while (name.startsWith(QLatin1Char('[')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char(']')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    if (!address.isNull())
        return address.isLoopback();
    const QString own = QSysInfo::machineHostName().toLower();
    // With the host name "box", both "box" and "box.local" match. An empty host name must be ruled
    // out, or ".local" by itself would match.
    return !own.isEmpty() && (name == own || name == own + QLatin1String(".local"));
}

// What a refused connection's sentence names after "is accepting SSH connections.": the
// switch of the system the server is known to run, or both when it is not known.
enum class RefusedHint { thisComputer, mac, notMac, unknown };

RefusedHint refusedHint(bool onThisComputer, const std::optional<ServerSystem> &system)
{
    // Being this computer outranks whatever system is recorded for the server.
    if (onThisComputer)
        return RefusedHint::thisComputer;
    // No system, an empty kind and "other" all count as unknown, which later names both the Mac
    // and the Linux remedy; a kind such as "linux" gives notMac.
    if (!system || system->kind.isEmpty() || system->kind == QLatin1String("other"))
        return RefusedHint::unknown;
    return system->kind == QLatin1String("mac") ? RefusedHint::mac : RefusedHint::notMac;
}

// Where nothing answered: " at " and the server's name, with the address and port tried after it
// ("web (10.0.0.5:2222)"); just the address and port when the name is the address.
QString refusedPlace(const QString &target, const std::optional<QString> &serverName)
{
    // Without an address only the name can be given, and without either the sentence simply reads
    // "Nothing is accepting SSH connections."
    if (target.isEmpty())
        return serverName ? connectionErrorsText(" at ") + *serverName : QString();
    if (!serverName || serverName->trimmed().isEmpty() || target.startsWith(serverName->trimmed() + QLatin1Char(':'))
        || target.startsWith(QLatin1Char('[') + serverName->trimmed() + QLatin1Char(']')))
        return connectionErrorsText(" at ") + target;
    return connectionErrorsText(" at ") + *serverName + QStringLiteral(" (") + target + QLatin1Char(')');
}

QString describeCoreError(const CoreError &error, const std::optional<QString> &serverName, const Names &n, const QString &target,
                          RefusedHint hint)
{
    using Kind = CoreError::Kind;
    using ConnectionKind = CoreError::ConnectionKind;
    // Nearly every kind returns its sentence from inside the switch; notConnected breaks out to
    // the closing sentence at the end.
    switch (error.kind()) {
    case Kind::hostKeyChanged:
        return n.opening + connectionErrorsText("'s identity has changed, so Vantle stopped before sending anything. ")
            + connectionErrorsText("If the server was rebuilt, check its new identity and pin it again.");
    // These kinds already carry a full sentence, so the server's name is not worked in.
    case Kind::daemonError:
    case Kind::failed:
    case Kind::portTaken:
        return error.text();
    case Kind::connectionFailed:
        switch (error.connectionKind()) {
        case ConnectionKind::connectionRefused: {
            const QString opening = connectionErrorsText("Nothing") + refusedPlace(target, serverName)
                + connectionErrorsText(" is accepting SSH connections. ");
            switch (hint) {
            case RefusedHint::thisComputer:
                return opening
                    + connectionErrorsText("Check that this computer's SSH server is running and listening on that port.");
            case RefusedHint::mac:
                return opening + connectionErrorsText("Remote Login is off on that Mac.");
            case RefusedHint::notMac:
                return opening + connectionErrorsText("Check that its SSH server is running and listening on that port.");
            // Leaves only the inner switch, so the text after it can offer both remedies.
            case RefusedHint::unknown:
                break;
            }
            return opening + connectionErrorsText("If it's a Mac, Remote Login is off. ")
                + connectionErrorsText("On Linux, check that its SSH server is running and listening on that port.");
        }
        case ConnectionKind::timedOut:
            return n.opening
                + connectionErrorsText(" didn't answer. Check the address, and that this device is on the same network or VPN.");
        case ConnectionKind::hostNotFound:
            return connectionErrorsText("Couldn't find ") + n.inner + connectionErrorsText(" on the network. Check the name.");
        case ConnectionKind::networkUnreachable:
            return connectionErrorsText("This device can't reach ") + n.inner + connectionErrorsText("'s network.");
        case ConnectionKind::turnedAway: {
            // What the server said before closing picks one of three sentences: the login limit,
            // its words quoted, or a general one when it said nothing.
            const QString said = error.detail();
            // OpenSSH's words past its MaxStartups: too many logins under way at once.
            if (said.startsWith(QLatin1String("Exceeded MaxStartups"), Qt::CaseInsensitive))
                return n.opening
                    + connectionErrorsText(" is turning new connections away for now: too many logins are under way "
                                           "at once (its SSH server said “%1”).")
                          .arg(said);
            // arg applies to the translated fragment before the joining, so a "%1" inside the
            // server's name is never taken for the placeholder.
            if (!said.isEmpty())
                return n.opening + connectionErrorsText(" turned the connection away before the login, saying “%1”.").arg(said);
            return n.opening
                + connectionErrorsText(" closed the connection before the login began: its SSH server isn't taking new "
                                       "connections from here for now.");
        }
        case ConnectionKind::otherFailure:
            return error.detail();
        }
        return error.detail();
    case Kind::signedOut:
        return connectionErrorsText("This device was signed out of your account. Sign in again to sync.");
    case Kind::accountKeyChanged:
        return connectionErrorsText(
            "A device was removed from your account, so its encryption key changed. Enter your master password to continue.");
    case Kind::ssh: {
        // Only the text tells these errors apart, so the order of the tests decides: "lookup web:
        // timed out" is reported as no answer, not as a name that couldn't be found. Text matching
        // none of the words is shown as it is.
        const QString lower = error.text().toLower();
        if (lower.contains(u"refused"))
            return n.opening + connectionErrorsText(" refused the connection.");
        if (lower.contains(u"timed out") || lower.contains(u"timeout"))
            return n.opening + connectionErrorsText(" didn't answer.");
        if (lower.contains(u"lookup") || lower.contains(u"resolve"))
            return connectionErrorsText("Couldn't find ") + n.inner + connectionErrorsText(" on the network.");
        return error.text();
    }
    case Kind::authenticationFailed:
        return n.opening + connectionErrorsText(" didn't accept the login.");
    case Kind::notConnected:
        break;
    }
    return connectionErrorsText("The connection to ") + n.inner + connectionErrorsText(" closed.");
}
} // namespace

QString describeConnectionError(const std::exception &error, const std::optional<QString> &serverName,
                                const std::optional<QString> &host, std::optional<quint16> port,
                                const std::optional<ServerSystem> &system)
{
    const auto *core = dynamic_cast<const CoreError *>(&error);
    // An empty optional selects the fallback; a name that is present but empty is used as given.
    const Names names = serverName ? Names{*serverName, *serverName}
                                   : Names{connectionErrorsText("The server"), connectionErrorsText("the server")};
    // CoreError is tried before UserError because its sentences need the server's name and
    // address.
    if (core)
        return describeCoreError(*core, serverName, names, targetOf(host, port), refusedHint(isThisComputer(host), system));
    // A signer's error and every other error written for the user keep their own sentence.
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

QString describeConnectionError(const std::exception_ptr &error, const std::optional<QString> &serverName,
                                const std::optional<QString> &host, std::optional<quint16> port,
                                const std::optional<ServerSystem> &system)
{
    // No error gives an empty text, and rethrowing a null pointer must be avoided.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Catching by reference keeps the thrown type, which the casts in the other overload
        // depend on.
        return describeConnectionError(e, serverName, host, port, system);
    } catch (...) {
        // Reached by thrown values that don't derive from std::exception and so offer no text of
        // their own.
        return connectionErrorsText("Something went wrong.");
    }
}
