/*
 * Builds each kind of CoreError through a named factory, and turns caught exceptions back into
 * text or a daemon code. A factory fills only the fields its kind uses, so the other getters mean
 * something only together with kind(). The sentence for the user goes to the base class, while the
 * raw parts are kept beside it.
 */
#include "core/Errors.h"

#include <QCoreApplication>

CoreError::CoreError(Kind kind, QString description) : UserError(std::move(description)), m_kind(kind) {}

CoreError CoreError::hostKeyChanged(QString expected, QString presented)
{
    CoreError e(Kind::hostKeyChanged, QCoreApplication::translate("CoreError", "The server's identity changed."));
    e.m_expected = std::move(expected);
    e.m_detail = std::move(presented);
    return e;
}

CoreError CoreError::daemonError(int code, QString message, QString detail)
{
    // The message is copied into the base here and moved into m_text afterwards; moving it in this
    // call would leave nothing for m_text.
    CoreError e(Kind::daemonError, message);
    e.m_code = code;
    e.m_text = std::move(message);
    e.m_detail = std::move(detail);
    return e;
}

CoreError CoreError::failed(QString message)
{
    CoreError e(Kind::failed, message);
    e.m_text = std::move(message);
    return e;
}

CoreError CoreError::portTaken(int port, QString message)
{
    CoreError e(Kind::portTaken, message);
    // The port is kept in m_code, so port() and code() return the same number.
    e.m_code = port;
    e.m_text = std::move(message);
    return e;
}

CoreError CoreError::connectionFailed(ConnectionKind kind, QString detail)
{
    // An empty detail gets a general sentence for the user, but detail() still returns the empty
    // string. text() stays empty for this kind.
    CoreError e(Kind::connectionFailed,
                detail.isEmpty() ? QCoreApplication::translate("CoreError", "Couldn't connect.") : detail);
    e.m_connectionKind = kind;
    e.m_detail = std::move(detail);
    return e;
}

CoreError CoreError::signedOut(QString message)
{
    CoreError e(Kind::signedOut, message.isEmpty() ? QCoreApplication::translate("CoreError", "Signed out.") : message);
    e.m_text = std::move(message);
    return e;
}

CoreError CoreError::accountKeyChanged(QString message)
{
    CoreError e(Kind::accountKeyChanged,
                message.isEmpty() ? QCoreApplication::translate("CoreError", "The account's key changed.") : message);
    e.m_text = std::move(message);
    return e;
}

CoreError CoreError::ssh(QString message)
{
    CoreError e(Kind::ssh, message);
    e.m_text = std::move(message);
    return e;
}

CoreError CoreError::authenticationFailed()
{
    return CoreError(Kind::authenticationFailed, QCoreApplication::translate("CoreError", "The server didn't accept the login."));
}

CoreError CoreError::notConnected()
{
    return CoreError(Kind::notConnected, QCoreApplication::translate("CoreError", "Not connected."));
}

QString errorText(const std::exception &error)
{
    if (auto user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

std::optional<int> daemonErrorCode(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        // Without this check a portTaken error for port 8080 would pass for daemon code 8080.
        if (e.kind() == CoreError::Kind::daemonError)
            return e.code();
        return std::nullopt;
    } catch (...) {
        // Any other failure carries no daemon code.
        return std::nullopt;
    }
}

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        // Reached by a thrown value that doesn't derive from std::exception, such as an int, which
        // has no what() to ask.
        return QStringLiteral("Unknown error");
    }
}
