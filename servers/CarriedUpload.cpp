/*
 * Installs an executable over one session in three steps: a script prints the folder, SFTP writes
 * a temporary file there, and a second script checks it and prints the program's path. Each step
 * starts only after the one before it succeeded, and a failure leaves as an exception.
 */
#include "servers/CarriedUpload.h"

#include "core/Errors.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/SshSession.h"

#include <QRandomGenerator>

namespace {
constexpr qsizetype pieceSize = 256 * 1024;
}

QString CarriedUpload::scriptCommand(const QString &name, const QByteArray &script, const QStringList &args)
{
    QByteArray command = "sh -c " + remote::shellQuote(QString::fromUtf8(script)) + ' ' + name.toUtf8();
    for (const QString &arg : args)
        command += ' ' + remote::shellQuote(arg);
    return QString::fromUtf8(command);
}

QString CarriedUpload::firstLine(const QByteArray &output)
{
    return QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString CarriedUpload::failureText(const QString &what, const CommandResult &result)
{
    const QString detail = QString::fromUtf8(result.stdErr).trimmed().left(400);
    return what + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

QCoro::Task<QString> CarriedUpload::upload(std::shared_ptr<SshSession> session, CarriedUpload how, QByteArray binary,
                                           DaemonRelease release)
{
    const CommandResult prepared = co_await session->run(scriptCommand(how.scriptName, how.prepareScript));
    const QString folder = firstLine(prepared.stdOut);
    // An empty or relative first line is refused even when the script succeeded, because the
    // temporary path is built by appending to it.
    if (!prepared.succeeded() || !folder.startsWith(QLatin1Char('/')))
        throw CoreError::failed(failureText(how.folderFailure, prepared));

    // A temporary name beside the program that no one else picks.
    const QString part = folder + QLatin1Char('/') + how.partPrefix
        + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".part");
    co_await sendPart(session, part, std::move(binary));

    const QStringList arguments{part, QString::fromLatin1(release.sha256.toHex()), QString::number(release.size)};
    const CommandResult finished = co_await session->run(scriptCommand(how.scriptName, how.finishScript, arguments));
    // Tested before the general failure, since this status is not a success either and would lose
    // its own wording there.
    if (finished.exitStatus == notIntactStatus)
        throw CoreError::failed(how.notIntact);
    if (!finished.succeeded())
        throw CoreError::failed(failureText(how.finishFailure, finished));
    co_return firstLine(finished.stdOut);
}

QCoro::Task<void> CarriedUpload::sendPart(std::shared_ptr<SshSession> session, QString part, QByteArray bytes)
{
    std::shared_ptr<FileBrowser> files = co_await session->openFileBrowser();
    const int handle = co_await files->createNew(part, 0700);
    // A catch handler cannot co_await, so the error is held here until the file is closed and the
    // partial copy removed.
    std::exception_ptr failure;
    try {
        QList<FileBrowser::Piece> pieces;
        // 600 KiB goes up as pieces at 0, 262144 and 524288, the last one 88 KiB long; empty bytes
        // make no pieces.
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
            pieces.append({quint64(at), bytes.mid(at, pieceSize)});
        co_await files->write(handle, std::move(pieces));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await files->closeFile(handle);
    if (failure) {
        co_await files->removeQuietly(part);
        std::rethrow_exception(failure);
    }
}
