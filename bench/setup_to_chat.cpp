// "Continue to Set Up" to a working chat on this machine, wall time. The real app runs offscreen
// (software renderer) and adds a loopback sshd with its wizard, logging a throwaway account in
// with its password (made only as root with CI=true). The clock starts as "Continue to Set Up" is
// clicked; the Set Up sheet then finds its plan, Set Up is clicked at once, it installs the daemon
// this build carries and an agent program (the scripted ACP agent packed as npm packs one, so
// nothing is fetched), and a new chat's first message is sent; the clock stops when the agent's
// answer shows in the window. Each run has a fresh server, account and profile. Prints each run
// with its stages (plan shown, Set Up done, answer shown) and the median of each.
//
// CI=true bench_setup_to_chat [--runs N] [--rtt MS [--loss PERCENT]]
//
// With --rtt the sshd (and the daemon Set Up installs behind it) is on the far side of
// bench/latency-rig's link. Set Up's calls to the daemon wait for each answer before the next, so
// its time grows by about one round trip per call: a run at 20 ms and one at 80 ms give their count
// as the difference of their times over 60 ms.

#include "LatencyRig.h"
#include "ProcessTimes.h"
#include "SetUpRig.h"
#include "VantledProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/setup/AgentPackages.h"
#include "core/vault/SecretStore.h"
#include "servers/DaemonReleaseSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int stageWait = 240000;

struct Stages {
    qint64 plan = 0;
    qint64 setUp = 0;
    qint64 answer = 0;
};

qint64 medianOf(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool answerShown(const WindowDriver &window, const QString &text)
{
    for (QQuickItem *view : window.shown(QStringLiteral("replyText")))
        if (auto *document = view->property("textDocument").value<QQuickTextDocument *>())
            if (document->textDocument()->toPlainText().contains(text))
                return true;
    return false;
}

// One run on a fresh server and profile; none (and why, on stderr) when a step failed.
std::optional<Stages> runOnce()
{
    setup_rig::BareServer rig;
    if (!rig.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(rig.account.reason()));
        return std::nullopt;
    }
    QTemporaryDir profile;
    QTemporaryDir packages;
    qputenv("VANTLE_HOME", profile.path().toLocal8Bit());
    Defaults defaults(profile.filePath(QStringLiteral("defaults.json")));
    Defaults::setShared(&defaults);
    MemorySecretStore secrets;
    std::optional<Stages> stages;
    {
        ScopedSecretStore scopedSecrets(secrets);
        AgentPackages::replace({{QStringLiteral("claude"), QStringLiteral("Claude"), setup_rig::packClaudeStandIn(packages),
                                 QStringLiteral("claude-stand-in")}});
        auto shell = std::make_unique<AppShell>(VantleApp::makeModel(), true);
        WindowDriver main(shell->openMain());
        QElapsedTimer clock;
        const auto fail = [&](const char *what) {
            std::fprintf(stderr, "the run stopped at %s\n", what);
            return false;
        };
        const auto sheet = [&](const QString &name) {
            return WindowDriver::within(main.item(QStringLiteral("setUpSheet")), name);
        };
        const auto run = [&]() -> bool {
            if (!main.window() || !QTest::qWaitForWindowExposed(main.window()))
                return fail("the main window");
            if (!main.addServerUpToSetUp(QStringLiteral("Bench"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password(), [&] { clock.start(); }))
                return fail("the wizard");
            Stages s;
            if (!QTest::qWaitFor([&] { return sheet(QStringLiteral("planSection")) != nullptr; }, stageWait))
                return fail("the plan");
            s.plan = clock.elapsed();
            if (sheet(QStringLiteral("useDifferentPassword")))
                main.click(sheet(QStringLiteral("useDifferentPassword")));
            if (!main.click(sheet(QStringLiteral("confirmButton")))
                || !QTest::qWaitFor([&] { return sheet(QStringLiteral("doneSection")) != nullptr; }, stageWait))
                return fail("Set Up");
            s.setUp = clock.elapsed();
            if (!main.click(sheet(QStringLiteral("cancelButton")))
                || !QTest::qWaitFor([&] { return !main.isShown(QStringLiteral("setUpSheet")); }, stageWait)
                || !main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Bench")), Qt::RightButton))
                return fail("closing the sheet");
            main.frame();
            QQuickItem *input = nullptr;
            if (!main.click(QStringLiteral("entry:newChat"))
                || !QTest::qWaitFor(
                    [&] {
                        return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field")))
                            != nullptr;
                    },
                    stageWait)
                || !main.typeInto(input, QStringLiteral("Hello")) || !main.click(QStringLiteral("send"))
                || !QTest::qWaitFor([&] { return answerShown(main, QStringLiteral("You said: Hello.")); }, stageWait))
                return fail("the chat's answer");
            s.answer = clock.elapsed();
            stages = s;
            return true;
        };
        run();
        shell->delegate().applicationWillTerminate();
        shell.reset();
        view_test::drain();
        AgentPackages::replace({});
    }
    rig.stopDaemon();
    Defaults::setShared(nullptr);
    return stages;
}

} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    DaemonReleaseSource::setLoader(DaemonReleaseSource::fromFile(testing_support::VantledProcess::binaryPath(),
                                                                 QStringLiteral("bench"), {setup_rig::platform()}));

    QList<qint64> plans, setUps, answers;
    for (int i = 1; i <= runs; ++i) {
        const std::optional<Stages> s = runOnce();
        if (!s)
            return 1;
        std::printf("run %d: plan shown %lld ms, Set Up done %lld ms, answer shown %lld ms\n", i, static_cast<long long>(s->plan),
                    static_cast<long long>(s->setUp), static_cast<long long>(s->answer));
        std::fflush(stdout);
        plans << s->plan;
        setUps << s->setUp;
        answers << s->answer;
    }
    const qint64 answer = medianOf(answers);
    const double rtt = qEnvironmentVariable("VANTLE_RIG_RTT").toDouble();
    std::printf("median of %d: plan shown %lld ms, Set Up done %lld ms, \"Continue to Set Up\" to a working chat %lld ms "
                "(target < 60000 ms: %s)",
                runs, static_cast<long long>(medianOf(plans)), static_cast<long long>(medianOf(setUps)),
                static_cast<long long>(answer), bench_times::verdict(answer < 60000));
    if (rtt > 0)
        std::printf("; at most %.0f round trips of the link", double(answer) / rtt);
    std::printf("; over %s, load %s\n", bench_rig::link().constData(), bench_times::machineLoad().constData());
    DaemonReleaseSource::setLoader({});
    Clock::current().abandonTimers();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}
