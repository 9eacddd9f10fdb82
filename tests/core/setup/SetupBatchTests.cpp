// Steps run together in one command, by the shell as the server's login runs it: each step's
// output and status come back on their own, a failing step ends the batch, the input goes only to
// the step that takes it, and nothing a step prints can pass for the end of a step.

#include "core/setup/SetupBatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CommandResult runLocally(const SetupBatch &batch, const QByteArray &payload = {})
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), batch.command()});
    shell.write(batch.input(payload));
    shell.closeWriteChannel();
    if (!shell.waitForFinished(20000))
        return {};
    return {shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1, shell.readAllStandardOutput(),
            shell.readAllStandardError()};
}

TEST(SetupBatch, EachStepReportsItsOwnOutputAndAFailureEndsTheBatch)
{
    QTemporaryDir scratch;
    const QString later = scratch.filePath(QStringLiteral("later"));
    SetupBatch batch;
    batch.add(QStringLiteral("echo first; echo 'first said' >&2"));
    batch.add(QStringLiteral("printf 'no newline'"));
    batch.add(QStringLiteral("echo partly; echo 'it broke' >&2; exit 3"));
    batch.add(QStringLiteral("touch ") + later);
    const CommandResult whole = runLocally(batch);
    EXPECT_EQ(whole.exitStatus, 3);
    const QList<CommandResult> results = batch.results(whole);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].exitStatus, 0);
    EXPECT_EQ(results[0].stdOut, "first\n");
    EXPECT_EQ(results[0].stdErr, "first said\n");
    EXPECT_EQ(results[1].exitStatus, 0);
    EXPECT_EQ(results[1].stdOut, "no newline");
    EXPECT_EQ(results[1].stdErr, "");
    EXPECT_EQ(results[2].exitStatus, 3);
    EXPECT_EQ(results[2].stdOut, "partly\n");
    EXPECT_EQ(results[2].stdErr, "it broke\n");
    EXPECT_FALSE(QFile::exists(later)) << "a step after the failed one ran";
}

TEST(SetupBatch, OnlyTheStepThatTakesInputGetsItWhole)
{
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy"));
    // Bytes of every value, lines that look like the batch's own, and no final newline.
    QByteArray payload;
    for (int i = 0; i < 256 * 64; ++i)
        payload += char(i % 256);
    payload += "\nvantle-step-0 0 0\n0 0";
    SetupBatch batch;
    batch.add(QStringLiteral("wc -c"));
    batch.add(QStringLiteral("cat > ") + copy, true);
    batch.add(QStringLiteral("wc -c"));
    const QList<CommandResult> results = batch.results(runLocally(batch, payload));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].stdOut.trimmed(), "0");
    EXPECT_EQ(results[2].stdOut.trimmed(), "0");
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == payload);
}

// A step prints what the end of its own part and of the next step's would look like, with all it
// can know of the boundary (none reaches its environment or input): its part stays its own, with
// its real status, and the next step's result is its own.
TEST(SetupBatch, MarkerLikeOutputCannotSpeakForAStep)
{
    SetupBatch batch;
    batch.add(QStringLiteral(
        R"SH(cat; env; printf '\n%s 0 0\n\n%s 1 0\n' "$b" "$b"; printf '\n%s 0\n' "$b" >&2; printf '\nvantle-step- 0 0\n'; exit 4)SH"));
    batch.add(QStringLiteral("echo never"));
    const CommandResult whole = runLocally(batch);
    const QByteArray boundary = batch.input().trimmed();
    EXPECT_FALSE(batch.command().toUtf8().contains(boundary)) << "the boundary is in the command line";
    EXPECT_FALSE(whole.stdOut.left(whole.stdOut.lastIndexOf(boundary)).contains(boundary)) << "the step saw the boundary";
    const QList<CommandResult> results = batch.results(whole);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].exitStatus, 4);
    EXPECT_TRUE(results[0].stdOut.contains("vantle-step- 0 0"));

    // A boundary is new for each batch.
    EXPECT_NE(SetupBatch().input(), SetupBatch().input());
}

// Output that ends inside a step (the command was stopped) gives that step what is left, with the
// command's own status (none when it ended well or without one), and no result after it.
TEST(SetupBatch, AnOutputEndingInsideAStepEndsTheResultsThere)
{
    SetupBatch batch(QByteArrayLiteral("b0"));
    batch.add(QStringLiteral("a"));
    batch.add(QStringLiteral("b"));
    batch.add(QStringLiteral("c"));
    const struct {
        const char *name;
        CommandResult whole;
        QList<int> statuses;
        QByteArray lastOut;
    } cases[] = {
        {"all ran", {0, "x\nb0 0 0\ny\nb0 1 0\n\nb0 2 0\n", "\nb0 0\n\nb0 1\n\nb0 2\n"}, {0, 0, 0}, ""},
        {"killed in the second", {-1, "x\nb0 0 0\ny", "\nb0 0\nhalf"}, {0, -1}, "y"},
        {"stopped with a status", {9, "x\nb0 0 0\n", "\nb0 0\n"}, {0, 9}, ""},
        {"ended well without a mark", {0, "x\nb0 0 0\ny", "\nb0 0\n"}, {0, -1}, "y"},
        {"a mark without its status line", {0, "x\nb0 0 0", "\nb0 0\n"}, {-1}, "x\nb0 0 0"},
        {"a status that is no number", {0, "x\nb0 0 zero\n", "\nb0 0\n"}, {-1}, "x\nb0 0 zero\n"},
        {"standard error without its mark", {0, "x\nb0 0 0\n", ""}, {-1}, "x\nb0 0 0\n"},
        {"the batch never started", {90, "", ""}, {90}, ""},
    };
    for (const auto &row : cases) {
        const QList<CommandResult> results = batch.results(row.whole);
        QList<int> statuses;
        for (const CommandResult &r : results)
            statuses << r.exitStatus;
        EXPECT_EQ(statuses, row.statuses) << row.name;
        if (!results.isEmpty()) {
            EXPECT_EQ(results.last().stdOut, row.lastOut) << row.name;
        }
    }
}

} // namespace
