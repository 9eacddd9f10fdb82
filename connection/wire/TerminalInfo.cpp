/*
 * Reads the daemon's terminal records from JSON, words a terminal's status and turns output into
 * raw bytes. Output arrives either as text or as Base64, and TerminalOutput::fromJson fills one of
 * two fields accordingly; decoded() later looks at which one is set, so the two methods must agree
 * on that rule.
 */
#include "connection/wire/TerminalInfo.h"

#include <QCoreApplication>

TerminalInfo TerminalInfo::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    TerminalInfo info;
    info.id = o.required<QString>("id");
    info.title = o.required<QString>("title");
    info.cwd = o.optional<QString>("cwd");
    info.cols = o.required<qint64>("cols");
    info.rows = o.required<qint64>("rows");
    info.createdAt = o.required<Date>("createdAt");
    info.updatedAt = o.required<Date>("updatedAt");
    info.status = o.required<QString>("status");
    info.exitCode = o.optional<qint64>("exitCode");
    info.busy = o.optional<bool>("busy");
    info.program = o.optional<QString>("program");
    info.signIn = o.optional<QString>("signIn");
    info.fromChat = o.optional<QString>("fromChat");
    return info;
}

QString TerminalInfo::statusLabel() const
{
    // The prefix is tested before the exit code, so an ended "ssh-" terminal reads "Ended" even
    // when exitCode is set.
    if (id.startsWith(QLatin1String("ssh-")))
        return isEnded() ? QCoreApplication::translate("TerminalInfo", "Ended")
                         : QCoreApplication::translate("TerminalInfo", "This device only");
    if (!isEnded())
        return QCoreApplication::translate("TerminalInfo", "Terminal");
    // Tests whether a code is there, not its value: 0 still gives "Ended · exit 0".
    if (exitCode)
        return QCoreApplication::translate("TerminalInfo", "Ended · exit %1").arg(*exitCode);
    return QCoreApplication::translate("TerminalInfo", "Ended");
}

TerminalList TerminalList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return TerminalList{o.required<QList<TerminalInfo>>("terminals")};
}

TerminalAttach TerminalAttach::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    TerminalAttach attach;
    attach.terminal = o.required<TerminalInfo>("terminal");
    attach.offset = o.required<qint64>("offset");
    attach.replay = o.required<QString>("replay");
    attach.truncated = o.required<bool>("truncated");
    attach.alternateScreen = o.optional<bool>("alternateScreen");
    return attach;
}

// If both members are there, "text" wins and "data" is not read. The bytes are then its UTF-8
// form, so "é" counts as two.
TerminalOutput TerminalOutput::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // A client that asks for it gets text output as a JSON string ("text") rather than Base64.
    if (const auto text = o.optional<QString>("text"))
        return TerminalOutput{o.required<QString>("terminalId"), o.required<qint64>("offset"), {}, text->toUtf8()};
    // The trailing {} leaves bytes unset, which sends decoded() to the Base64 path.
    return TerminalOutput{o.required<QString>("terminalId"), o.required<qint64>("offset"), o.required<QString>("data"), {}};
}

QByteArray TerminalOutput::decoded() const
{
    if (bytes)
        return *bytes;
    // Standard Base64; text that does not decode counts as no bytes.
    const auto result = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // All or nothing: "aGk=" gives "hi", while one bad character drops the whole piece instead of
    // returning the part before it.
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return {};
    return result.decoded;
}

TerminalExit TerminalExit::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return TerminalExit{o.required<QString>("terminalId"), o.optional<qint64>("code")};
}

// Covers the fields operator== compares, so a terminal whose size or status changed counts as a
// new key.
size_t qHash(const TerminalInfo &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.title, value.cwd, value.cols, value.rows, value.createdAt, value.updatedAt,
                           value.status, value.exitCode, value.busy, value.program, value.signIn, value.fromChat);
}
