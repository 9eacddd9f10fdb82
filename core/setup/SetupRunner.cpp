/*
 * Carries out set-up and removal on a server through a ServerCommands session and reports one
 * result per step, with a failed step giving a result and not an exception. runSteps() probes
 * unless it is handed a probe, plans from it, then sorts the chosen steps into parts: those
 * needing no sudo are joined and go through runBatched() as one SetupBatch, while each sudo step
 * runs alone in runAdmin(). removeItems() does the same for removals, one command at a time. The
 * coroutines take their arguments by value, because a reference could be gone by the time they
 * resume.
 */
#include "core/setup/SetupRunner.h"

#include "core/setup/NpmFailure.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/setup/AgentPackages.h"
#include "core/setup/InstallFolderCheck.h"
#include "core/setup/SetupBatch.h"
#include "core/setup/SetupPlanner.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/ServerCommands.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <algorithm>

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
    // Standard output counts only when the error stream is blank, since most programs say there
    // why they failed.
    QString text = QString::fromUtf8(result.stdErr).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(result.stdOut).trimmed();
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps the tail: of 30 lines with a count of 20, the first 10 go. The cut to 4000 characters
    // afterwards is made from the start of that tail.
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n')).left(4000);
}

SetupStepResult failedResult(const QString &id, const CommandResult &result)
{
    // npm's failure is many lines that end with where its log went: its cause says it all.
    if (const auto npm = npmFailureLine(QString::fromUtf8(result.stdErr) + QLatin1Char('\n') + QString::fromUtf8(result.stdOut)))
        return {id, QStringLiteral("failed"), *npm, std::nullopt};
    // The last line becomes the message and up to 20 lines the detail, which is left out when it
    // would only repeat the message. A command that printed nothing gets its exit status as the
    // message and no detail.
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

// The order of the tests matters. A password that was given is used even when sudo might not ask
// for one, and an empty one counts as none: "password" without a password is impossible, while any
// other word falls to sudo without one.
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

// The last field carries the command as shown in the plan, so that the person can pass it on to
// someone who may run it.
SetupStepResult needsAdmin(const SetupStep &step, const QString &message)
{
    return {step.id, QStringLiteral("needs_admin"), message, step.command};
}

QCoro::Task<SetupStepResult> runAdmin(std::shared_ptr<ServerCommands> session, SetupStep step, QString raw, QString sudo,
                                      std::optional<QString> password)
{
    const AdminRun::Way way = adminWay(sudo, password);
    if (way == AdminRun::Way::impossible)
        co_return needsAdmin(step,
                             sudo == QLatin1String("none") ? runnerText("It needs an administrator: this login can't use sudo.")
                                                           : runnerText("It needs the password for sudo."));
    // `raw` is the command without sudo; step.command is the text for people and is not run.
    // Quoted into one sh -c word, a chain such as update && install runs as root as a whole.
    const QString shell = QStringLiteral("sh -c ") + runnerQuoted(raw);
    CommandResult result;
    // LC_ALL=C keeps sudo's messages untranslated for classifySudo(). -S takes the password from
    // standard input and the empty -p keeps a prompt out of the output; -n makes sudo fail at once
    // where it would otherwise wait for a password. The -- ends sudo's own options.
    if (way == AdminRun::Way::direct)
        result = co_await session->run(shell);
    else if (way == AdminRun::Way::withPassword)
        result = co_await session->runWithInput(QStringLiteral("env LC_ALL=C sudo -S -p '' -- ") + shell,
                                                password->toUtf8() + '\n');
    else
        result = co_await session->run(QStringLiteral("env LC_ALL=C sudo -n -- ") + shell);
    if (result.exitStatus == 0)
        co_return doneResult(step.id);
    // No sudo was involved, so the failure is the command's own and its words must not be read as
    // sudo's.
    if (way == AdminRun::Way::direct)
        co_return failedResult(step.id, result);
    // A status other than 0 can come from sudo or from the command it ran. Whatever isn't
    // recognised as sudo's refusal falls to the default case and is reported as the command's
    // failure.
    const AdminFileRead sudoSaid = remote::classifySudo(result, way == AdminRun::Way::withPassword);
    switch (sudoSaid.kind) {
    // The status "password" is a signal as well: runSteps() and removeItems() look for it and
    // don't send the password again.
    case AdminFileRead::Kind::passwordRefused:
        co_return SetupStepResult{step.id, QStringLiteral("password"), runnerText("sudo didn't accept the password."),
                                  std::nullopt};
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
QString waitForSocket()
{
    // 50 rounds of 0.2 seconds make the ten seconds. It ends with exit 0 whether or not the socket
    // came, so a slow start doesn't turn a finished step into a failed one; because of that exit,
    // nothing placed after this text would run.
    return QStringLiteral(R"SH(sock="${VANTLED_SOCKET:-$HOME/.vantled/vantled.sock}"
i=0
while [ "$i" -lt 50 ] && ! [ -S "$sock" ]; do sleep 0.2; i=$((i + 1)); done
exit 0
)SH");
}

// Runs `command`, then on success waits for the daemon's socket; the step's status is the
// command's.
QString thenWaitForSocket(const QString &command)
{
    // A bare exit hands on the status of the command that just failed, here the whole group, so
    // the wait is reached on success alone.
    return QStringLiteral("{ ") + command + QStringLiteral("\n} || exit\n") + waitForSocket();
}

// The folder check for the daemon's folder, as shell text that ends the script when it refuses.
QString madeFolderScript(const ServerProbe &probe, const QByteArray &program)
{
    // Drops the last two parts: /home/dev/.vantled/bin/vantled.upload gives /home/dev/.vantled.
    const QString daemonFolder = SetupPlanner::uploadPath(probe).section(QLatin1Char('/'), 0, -3);
    return QString::fromUtf8(InstallFolderCheck::prepareScript(remote::shellQuote(daemonFolder), program));
}

// Makes the daemon's folder and its bin folder, or refuses them when another account could
// replace what goes in them: the same check the daemon's updates run.
QString madeFolders(const ServerProbe &probe, const QByteArray &program)
{
    // The check ends its script when it refuses. In a shell of its own that ends just the check,
    // and the caller's && sees the status; daemonScript() puts the same text inline, where the
    // exit is meant to end everything.
    return QStringLiteral("sh -c ") + runnerQuoted(madeFolderScript(probe, program)) + QStringLiteral(" >/dev/null");
}

// The daemon's install as one script: its folder made or refused, the executable taken from
// standard input under its temporary name, checked against its SHA-256 and only then moved into
// place and started; an upload that failed its check is removed.
QString daemonScript(const ServerProbe &probe, const QString &sha256)
{
    // The full path is used because the daemon's command changes folder within the same shell.
    // What an earlier attempt left under this name is removed before cat writes. In the else
    // branch the status is saved first, since rm would overwrite it, and then handed on as the
    // step's own. When the failure came after the move, rm -f finds nothing and does no harm.
    const QString upload = runnerQuoted(SetupPlanner::uploadPath(probe));
    return QStringLiteral("{\n") + madeFolderScript(probe, "the Vantle Daemon") + QStringLiteral("} >/dev/null || exit\n")
        + QStringLiteral("rm -f -- ") + upload + QStringLiteral(" || exit\n") + QStringLiteral("if cat > ") + upload
        + QStringLiteral(" && { ") + SetupPlanner::stepCommand(probe, QStringLiteral("daemon"), sha256)
        + QStringLiteral("\n}; then :; else s=$?; rm -f -- ") + upload + QStringLiteral("; exit \"$s\"; fi\n") + waitForSocket();
}

// Why the daemon step can't run, before anything goes to the server.
std::optional<SetupStepResult> daemonRefused(const SetupStep &step, const std::optional<QByteArray> &executable,
                                             const std::optional<QString> &sha256, const QString &actual)
{
    // An empty executable counts as none: its upload would otherwise pass a check against its own
    // hash.
    if (!executable || executable->isEmpty())
        return SetupStepResult{step.id, QStringLiteral("failed"),
                               runnerText("This build of Vantle doesn't include the Vantle Daemon for this server."),
                               std::nullopt};
    // Without a release hash there is nothing to compare with, and the step goes on with the hash
    // of the bytes at hand.
    if (sha256 && sha256->compare(actual, Qt::CaseInsensitive) != 0)
        return SetupStepResult{step.id, QStringLiteral("failed"),
                               runnerText("The Vantle Daemon carried in the app doesn't match its release."), std::nullopt};
    return std::nullopt;
}

// The command a step that needs no answer from the person runs as this login.
QString loginCommand(const ServerProbe &read, const SetupStep &step, const std::optional<QString> &sha256)
{
    QString command = SetupPlanner::stepCommand(read, step.id, sha256);
    // The folder check has to succeed before npm writes anything there; the braces keep the whole
    // install behind it.
    if (const auto package = AgentPackages::find(step.id)) // it goes in the daemon's folder and runs as the person
        return madeFolders(read, package->name.toUtf8()) + QStringLiteral(" && { ") + command + QStringLiteral("; }");
    // The semicolon drops the status of stop, so the step doesn't fail when no daemon was running.
    // The service's install decides the status, and the wait gives the new daemon time to open its
    // socket.
    if (step.id == QLatin1String("logon_task")) // a daemon started by hand gives way to the service
        return thenWaitForSocket(QStringLiteral("{ ")
                                 + QString::fromUtf8(remote::shellQuote(read.daemonFolder + QStringLiteral("/bin/vantled")))
                                 + QStringLiteral(" stop >/dev/null 2>&1; } ; ") + command);
    // When the login is root, the package and linger steps come this way too, as they need no sudo
    // then.
    return command;
}

// Steps run together in one command, in plan order; a step that fails ends the command and the
// steps after it go on in the next.
QCoro::Task<QList<SetupStepResult>> runBatched(std::shared_ptr<ServerCommands> session, QStringList ids, QStringList commands,
                                               int takesInput, QByteArray payload)
{
    // One round sends one batch. SetupBatch stops at the first failure, so with five steps of
    // which the third fails, the first round gives three results and the second round starts with
    // the fourth.
    QList<SetupStepResult> results;
    while (!ids.isEmpty()) {
        SetupBatch batch;
        for (qsizetype i = 0; i < commands.size(); ++i)
            batch.add(commands[i], i == takesInput);
        const QString command = batch.command();
        // Once the step that takes the payload has run, its index is below zero and the payload
        // isn't sent again. There is still input to send without it, because the boundary travels
        // there.
        const QByteArray input = batch.input(takesInput >= 0 ? payload : QByteArray());
        const CommandResult whole = co_await session->runWithInput(command, input);
        const QList<CommandResult> ran = batch.results(whole);
        for (qsizetype i = 0; i < ran.size(); ++i)
            results << (ran[i].exitStatus == 0 ? doneResult(ids[i]) : failedResult(ids[i], ran[i]));
        // The results line up with the front of `ids`, so that many are dropped, and at least one,
        // which makes the loop end. The index moves along: 4 becomes 1 after three steps, and 0
        // becomes -3.
        const qsizetype over = std::max<qsizetype>(ran.size(), 1);
        ids = ids.mid(over);
        commands = commands.mid(over);
        takesInput -= int(over);
    }
    co_return results;
}

} // namespace

namespace SetupRunner {

QCoro::Task<ServerProbe> probe(std::shared_ptr<ServerCommands> session)
{
    // sh -s reads the script from standard input, which keeps it out of the command line and away
    // from the login shell's quoting.
    const CommandResult result = co_await session->runWithInput(QStringLiteral("sh -s"), ServerProbe::script());
    ServerProbe read = ServerProbe::parse(result.stdOut);
    // The exit status isn't looked at: a probe that gives at least a kernel or a user is used,
    // with gaps. Only when both are empty is there nothing to plan from.
    if (read.kernel.isEmpty() && read.user.isEmpty())
        throw CoreError::failed(runnerText("Vantle couldn't read what this server has: %1").arg(lastLines(result, 1)));
    co_return read;
}

QCoro::Task<QString> platform(std::shared_ptr<ServerCommands> session)
{
    const CommandResult result = co_await session->run(QStringLiteral("uname -s -m"));
    const QString text = QString::fromUtf8(result.stdOut).simplified();
    // A typical answer is "Linux x86_64"; simplified() takes off the line end and joins runs of
    // spaces.
    if (result.exitStatus == 0 && !text.isEmpty())
        co_return text;
    // No POSIX tools: perhaps Windows with its own command shell.
    const CommandResult windows = co_await session->run(QStringLiteral("echo %PROCESSOR_ARCHITECTURE%"));
    // The Windows command shell puts the processor's name in place of the variable. Another shell
    // prints the text as it stands, which matches neither name and leads to the exception.
    const QString arch = QString::fromUtf8(windows.stdOut).trimmed();
    if (arch == QLatin1String("AMD64"))
        co_return QStringLiteral("Windows x86_64");
    if (arch == QLatin1String("ARM64"))
        co_return QStringLiteral("Windows arm64");
    throw CoreError::failed(runnerText("Vantle couldn't tell which system this server runs."));
}

QCoro::Task<QList<SetupStepResult>> runSteps(std::shared_ptr<ServerCommands> session, std::optional<ServerProbe> known,
                                             QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                             std::optional<QString> sha256, std::optional<QString> version,
                                             std::optional<QString> password)
{
    ServerProbe read;
    if (known)
        read = *known;
    else
        read = co_await probe(session);
    // `steps` only filters this plan: order and commands come from here, not from the caller's
    // list.
    const SetupPlan plan = SetupPlanner::plan(read, agents, version, sha256);
    // The chosen steps in plan order, those that need no answer from the person together.
    struct Part {
        // A part is one of three kinds: a batch with `ids` and `commands` of equal length, a sudo
        // step in `admin`, or a result in `decided` that needs no server. Empty `ids` marks the
        // last two.
        QStringList ids;
        QStringList commands;
        // The index within `ids` of the step that reads the payload, or -1 when no step does.
        int takesInput = -1;
        QByteArray payload;
        std::optional<SetupStep> admin;
        std::optional<SetupStepResult> decided;
    };
    QList<Part> parts;
    for (const SetupStep &step : plan.steps) {
        if (!steps.contains(step.id))
            continue;
        // As root an Admin step needs no sudo, so it passes this test and joins a batch like any
        // other.
        if (step.admin && adminWay(plan.sudo, password) != AdminRun::Way::direct) {
            parts << Part{{}, {}, -1, {}, step, std::nullopt};
            continue;
        }
        QString command;
        bool takesInput = false;
        if (step.id == QLatin1String("daemon")) {
            const QString actual = executable
                ? QString::fromLatin1(QCryptographicHash::hash(*executable, QCryptographicHash::Sha256).toHex())
                : QString();
            // The refusal keeps the step's place in the order, and the steps after it are still
            // tried.
            if (const auto refusal = daemonRefused(step, executable, sha256, actual)) {
                parts << Part{{}, {}, -1, {}, std::nullopt, refusal};
                continue;
            }
            // The server checks the upload against the hash of the bytes that are sent, so the
            // check also works when the app knows no release hash.
            command = daemonScript(read, actual);
            takesInput = true;
        } else {
            command = loginCommand(read, step, sha256);
        }
        // Opens a new batch at the start and after a sudo or decided part, which keeps plan order.
        // A sudo step, then daemon and logon_task, then linger by sudo, then an agent make four
        // parts, the second with two steps.
        if (parts.isEmpty() || parts.last().ids.isEmpty())
            parts << Part{};
        Part &batch = parts.last();
        if (takesInput) {
            // Taken before the id is appended, so it is the place the daemon is about to get: 0
            // when it opens the batch.
            batch.takesInput = int(batch.ids.size());
            batch.payload = *executable;
        }
        batch.ids << step.id;
        batch.commands << command;
    }

    QList<SetupStepResult> results;
    bool refused = false;
    for (const Part &part : parts) {
        if (part.decided) {
            results << *part.decided;
        } else if (part.admin && refused) {
            // One refused password is enough: trying it again could lock the account.
            results << SetupStepResult{part.admin->id, QStringLiteral("skipped"),
                                       runnerText("Not tried: sudo didn't accept the password."), std::nullopt};
        } else if (part.admin) {
            const QString raw = SetupPlanner::stepCommand(read, part.admin->id, sha256);
            const SetupStepResult result = co_await runAdmin(session, *part.admin, raw, plan.sudo, password);
            // Stays set once a password was refused. Later sudo steps are skipped, but batches
            // still run, as they don't use the password.
            refused = refused || result.status == QLatin1String("password");
            results << result;
        } else {
            const QList<SetupStepResult> ran = co_await runBatched(session, part.ids, part.commands, part.takesInput,
                                                                   part.payload);
            results << ran;
        }
    }
    // Chosen ids the plan holds no step for are reported last, out of the caller's order, so
    // results are to be matched by id and not by position.
    for (const QString &id : steps)
        if (!plan.step(id))
            results << SetupStepResult{id, QStringLiteral("skipped"), runnerText("Already in place."), std::nullopt};
    co_return results;
}

QCoro::Task<QList<SetupStepResult>> removeItems(std::shared_ptr<ServerCommands> session, std::optional<ServerProbe> known,
                                                QStringList items, std::optional<QString> password)
{
    ServerProbe read;
    if (known)
        read = *known;
    else
        read = co_await probe(session);
    const SetupPlan plan = SetupPlanner::removalPlan(read);
    QList<SetupStepResult> results;
    bool refused = false;
    for (const SetupStep &step : plan.steps) {
        if (!items.contains(step.id))
            continue;
        // As in runSteps(), a refused password skips the later sudo steps and leaves the others to
        // run. Removals aren't batched, so a failed one doesn't keep the next from being tried.
        SetupStepResult result;
        if (step.admin && refused)
            result = {step.id, QStringLiteral("skipped"), runnerText("Not tried: sudo didn't accept the password."),
                      std::nullopt};
        else if (step.admin)
            result = co_await runAdmin(session, step, SetupPlanner::removalCommand(read, step.id), plan.sudo, password);
        else {
            const CommandResult ran = co_await session->run(SetupPlanner::removalCommand(read, step.id));
            result = ran.exitStatus == 0 ? doneResult(step.id) : failedResult(step.id, ran);
        }
        refused = refused || result.status == QLatin1String("password");
        results << result;
    }
    // Something that was asked for but isn't in the removal plan still gets a result, so that no
    // requested item goes unanswered.
    for (const QString &id : items)
        if (!plan.step(id))
            results << SetupStepResult{id, QStringLiteral("skipped"), runnerText("It isn't installed."), std::nullopt};
    co_return results;
}

} // namespace SetupRunner
