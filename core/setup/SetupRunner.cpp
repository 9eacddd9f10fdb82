#include "core/setup/SetupRunner.h"

#include "core/setup/NpmFailure.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/setup/AgentPackages.h"
#include "core/setup/InstallFolderCheck.h"
#include "core/setup/SetupPlanner.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace {

QString runnerText(const char *text)
{
    return QCoreApplication::translate("SetupRunner", text);
}

QString runnerQuoted(const QString &word)
{
    return QString::fromUtf8(remote::shellQuote(word));
}

// The last lines of what a failed command said, for the result's message and detail.
QString lastLines(const CommandResult &result, int count)
{
    QString text = QString::fromUtf8(result.stdErr).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(result.stdOut).trimmed();
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n')).left(4000);
}

SetupStepResult failedResult(const QString &id, const CommandResult &result)
{
    // npm's failure is many lines that end with where its log went: its cause says it all.
    if (const auto npm = npmFailureLine(QString::fromUtf8(result.stdErr) + QLatin1Char('\n') + QString::fromUtf8(result.stdOut)))
        return {id, QStringLiteral("failed"), *npm, std::nullopt};
    const QString last = lastLines(result, 1);
    SetupStepResult out{id, QStringLiteral("failed"),
                        last.isEmpty() ? runnerText("It stopped with status %1.").arg(result.exitStatus) : last, std::nullopt};
    const QString more = lastLines(result, 20);
    if (more != last)
        out.detail = more;
    return out;
}

SetupStepResult doneResult(const QString &id)
{
    return {id, QStringLiteral("done"), runnerText("Done."), std::nullopt};
}

// How an Admin command runs: as root directly, else through sudo (the password, when there is
// one, only on standard input).
struct AdminRun {
    enum class Way { direct, withPassword, noPassword, impossible } way;
};

AdminRun::Way adminWay(const QString &sudo, const std::optional<QString> &password)
{
    if (sudo == QLatin1String("root"))
        return AdminRun::Way::direct;
    if (sudo == QLatin1String("none"))
        return AdminRun::Way::impossible;
    if (password && !password->isEmpty())
        return AdminRun::Way::withPassword;
    if (sudo == QLatin1String("password"))
        return AdminRun::Way::impossible;
    return AdminRun::Way::noPassword;
}

SetupStepResult needsAdmin(const SetupStep &step, const QString &message)
{
    return {step.id, QStringLiteral("needs_admin"), message, step.command};
}

QCoro::Task<SetupStepResult> runAdmin(std::shared_ptr<SshSession> session, SetupStep step, QString raw, QString sudo,
                                      std::optional<QString> password)
{
    const AdminRun::Way way = adminWay(sudo, password);
    if (way == AdminRun::Way::impossible)
        co_return needsAdmin(step, sudo == QLatin1String("none") ? runnerText("It needs an administrator: this login can't use sudo.")
                                                                 : runnerText("It needs the password for sudo."));
    const QString shell = QStringLiteral("sh -c ") + runnerQuoted(raw);
    CommandResult result;
    if (way == AdminRun::Way::direct)
        result = co_await session->run(shell);
    else if (way == AdminRun::Way::withPassword)
        result = co_await session->runWithInput(QStringLiteral("env LC_ALL=C sudo -S -p '' -- ") + shell, password->toUtf8() + '\n');
    else
        result = co_await session->run(QStringLiteral("env LC_ALL=C sudo -n -- ") + shell);
    if (result.exitStatus == 0)
        co_return doneResult(step.id);
    if (way == AdminRun::Way::direct)
        co_return failedResult(step.id, result);
    const AdminFileRead sudoSaid = remote::classifySudo(result, way == AdminRun::Way::withPassword);
    switch (sudoSaid.kind) {
    case AdminFileRead::Kind::passwordRefused:
        co_return SetupStepResult{step.id, QStringLiteral("password"), runnerText("sudo didn't accept the password."), std::nullopt};
    case AdminFileRead::Kind::passwordNeeded:
        co_return needsAdmin(step, runnerText("It needs the password for sudo."));
    case AdminFileRead::Kind::notAllowed:
    case AdminFileRead::Kind::noSudo:
        co_return needsAdmin(step, runnerText("It needs an administrator: sudo doesn't let this login run it."));
    case AdminFileRead::Kind::terminalRequired:
        co_return SetupStepResult{step.id, QStringLiteral("blocked_by_host"),
                                  runnerText("sudo on this server only works in a terminal."), step.command};
    default:
        co_return failedResult(step.id, result);
    }
}

// Waits (on the server, up to ten seconds) for the daemon's socket.
QByteArray waitForSocketScript()
{
    return R"SH(sock="${VANTLED_SOCKET:-$HOME/.vantled/vantled.sock}"
i=0
while [ "$i" -lt 50 ] && ! [ -S "$sock" ]; do sleep 0.2; i=$((i + 1)); done
exit 0
)SH";
}

constexpr qsizetype uploadPiece = 1024 * 1024;

QCoro::Task<void> upload(std::shared_ptr<SshSession> session, QString path, QByteArray bytes)
{
    auto browser = co_await session->openFileBrowser();
    const int handle = co_await browser->createNew(path, 0700);
    bool closed = false;
    try {
        for (qsizetype offset = 0; offset < bytes.size(); offset += uploadPiece * 4) {
            QList<FileBrowser::Piece> pieces;
            for (qsizetype at = offset; at < std::min(bytes.size(), offset + uploadPiece * 4); at += uploadPiece)
                pieces << FileBrowser::Piece{quint64(at), bytes.mid(at, uploadPiece)};
            co_await browser->write(handle, pieces);
        }
        closed = true;
        co_await browser->closeFile(handle);
    } catch (...) {
        if (!closed)
            browser->closeFile(handle);
        throw;
    }
}

// Makes the daemon's folder and its bin folder, or refuses them when another account could
// replace what goes in them: the same check the daemon's updates run.
QString madeFolders(const ServerProbe &probe, const QByteArray &program)
{
    const QString daemonFolder = SetupPlanner::uploadPath(probe).section(QLatin1Char('/'), 0, -3);
    return QStringLiteral("sh -c ") + runnerQuoted(QString::fromUtf8(InstallFolderCheck::prepareScript("\"$1\"", program))) +
           QStringLiteral(" vantled-setup ") + runnerQuoted(daemonFolder) + QStringLiteral(" >/dev/null");
}

QCoro::Task<SetupStepResult> installDaemon(std::shared_ptr<SshSession> session, ServerProbe probe, SetupStep step,
                                           std::optional<QByteArray> executable, std::optional<QString> sha256)
{
    if (!executable || executable->isEmpty())
        co_return SetupStepResult{step.id, QStringLiteral("failed"),
                                  runnerText("This build of Vantle doesn't include the Vantle Daemon for this server."), std::nullopt};
    const QString actual = QString::fromLatin1(QCryptographicHash::hash(*executable, QCryptographicHash::Sha256).toHex());
    if (sha256 && sha256->compare(actual, Qt::CaseInsensitive) != 0)
        co_return SetupStepResult{step.id, QStringLiteral("failed"), runnerText("The Vantle Daemon carried in the app doesn't match its release."),
                                  std::nullopt};
    const CommandResult made = co_await session->run(madeFolders(probe, "the Vantle Daemon") + QStringLiteral(" && rm -f -- ") +
                                                     runnerQuoted(SetupPlanner::uploadPath(probe)));
    if (made.exitStatus != 0)
        co_return failedResult(step.id, made);
    co_await upload(session, SetupPlanner::uploadPath(probe), *executable);
    const CommandResult placed = co_await session->run(SetupPlanner::stepCommand(probe, step.id, actual));
    if (placed.exitStatus != 0) {
        co_await session->run(QStringLiteral("rm -f -- ") + runnerQuoted(SetupPlanner::uploadPath(probe)));
        co_return failedResult(step.id, placed);
    }
    co_await session->runWithInput(QStringLiteral("sh -s"), waitForSocketScript());
    co_return doneResult(step.id);
}

} // namespace

namespace SetupRunner {

QCoro::Task<ServerProbe> probe(std::shared_ptr<SshSession> session)
{
    const CommandResult result = co_await session->runWithInput(QStringLiteral("sh -s"), ServerProbe::script());
    ServerProbe read = ServerProbe::parse(result.stdOut);
    if (read.kernel.isEmpty() && read.user.isEmpty())
        throw CoreError::failed(runnerText("Vantle couldn't read what this server has: %1").arg(lastLines(result, 1)));
    co_return read;
}

QCoro::Task<QString> platform(std::shared_ptr<SshSession> session)
{
    const CommandResult result = co_await session->run(QStringLiteral("uname -s -m"));
    const QString text = QString::fromUtf8(result.stdOut).simplified();
    if (result.exitStatus == 0 && !text.isEmpty())
        co_return text;
    // No POSIX tools: perhaps Windows with its own command shell.
    const CommandResult windows = co_await session->run(QStringLiteral("echo %PROCESSOR_ARCHITECTURE%"));
    const QString arch = QString::fromUtf8(windows.stdOut).trimmed();
    if (arch == QLatin1String("AMD64"))
        co_return QStringLiteral("Windows x86_64");
    if (arch == QLatin1String("ARM64"))
        co_return QStringLiteral("Windows arm64");
    throw CoreError::failed(runnerText("Vantle couldn't tell which system this server runs."));
}

QCoro::Task<QList<SetupStepResult>> runSteps(std::shared_ptr<SshSession> session, QStringList steps, QStringList agents,
                                             std::optional<QByteArray> executable, std::optional<QString> sha256,
                                             std::optional<QString> version, std::optional<QString> password)
{
    const ServerProbe read = co_await probe(session);
    const SetupPlan plan = SetupPlanner::plan(read, agents, version, sha256);
    QList<SetupStepResult> results;
    bool refused = false;
    for (const SetupStep &step : plan.steps) {
        if (!steps.contains(step.id))
            continue;
        if (step.admin && refused) {
            // One refused password is enough: trying it again could lock the account.
            results << SetupStepResult{step.id, QStringLiteral("skipped"), runnerText("Not tried: sudo didn't accept the password."),
                                       std::nullopt};
            continue;
        }
        SetupStepResult result;
        if (step.admin)
            result = co_await runAdmin(session, step, SetupPlanner::stepCommand(read, step.id, sha256), plan.sudo, password);
        else if (step.id == QLatin1String("daemon"))
            result = co_await installDaemon(session, read, step, executable, sha256);
        else {
            QString command = SetupPlanner::stepCommand(read, step.id, sha256);
            if (const auto package = AgentPackages::find(step.id)) // it goes in the daemon's folder and runs as the person
                command = madeFolders(read, package->name.toUtf8()) + QStringLiteral(" && { ") + command + QStringLiteral("; }");
            if (step.id == QLatin1String("logon_task")) // a daemon started by hand gives way to the service
                command = QStringLiteral("{ ") + QString::fromUtf8(remote::shellQuote(read.daemonFolder + QStringLiteral("/bin/vantled"))) +
                          QStringLiteral(" stop >/dev/null 2>&1; } ; ") + command;
            const CommandResult ran = co_await session->run(command);
            result = ran.exitStatus == 0 ? doneResult(step.id) : failedResult(step.id, ran);
            if (step.id == QLatin1String("logon_task") && ran.exitStatus == 0)
                co_await session->runWithInput(QStringLiteral("sh -s"), waitForSocketScript());
        }
        refused = refused || result.status == QLatin1String("password");
        results << result;
    }
    for (const QString &id : steps)
        if (!plan.step(id))
            results << SetupStepResult{id, QStringLiteral("skipped"), runnerText("Already in place."), std::nullopt};
    co_return results;
}

QCoro::Task<QList<SetupStepResult>> removeItems(std::shared_ptr<SshSession> session, QStringList items,
                                                std::optional<QString> password)
{
    const ServerProbe read = co_await probe(session);
    const SetupPlan plan = SetupPlanner::removalPlan(read);
    QList<SetupStepResult> results;
    bool refused = false;
    for (const SetupStep &step : plan.steps) {
        if (!items.contains(step.id))
            continue;
        SetupStepResult result;
        if (step.admin && refused)
            result = {step.id, QStringLiteral("skipped"), runnerText("Not tried: sudo didn't accept the password."), std::nullopt};
        else if (step.admin)
            result = co_await runAdmin(session, step, SetupPlanner::removalCommand(read, step.id), plan.sudo, password);
        else {
            const CommandResult ran = co_await session->run(SetupPlanner::removalCommand(read, step.id));
            result = ran.exitStatus == 0 ? doneResult(step.id) : failedResult(step.id, ran);
        }
        refused = refused || result.status == QLatin1String("password");
        results << result;
    }
    for (const QString &id : items)
        if (!plan.step(id))
            results << SetupStepResult{id, QStringLiteral("skipped"), runnerText("It isn't installed."), std::nullopt};
    co_return results;
}

} // namespace SetupRunner
