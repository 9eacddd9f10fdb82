// The whole product on two devices, walked through the windows of the real apps: two app profiles
// on this machine (each its own home, keyring and program), vantle-service on loopback, and two
// servers (vantled behind a loopback sshd each). The steps run in order on one rig, each its own
// test so that a failure names its step; a step after a failed one is skipped. The agents are
// played on their daemons through the test's own control line (what they send over a link, the
// approvals they ask), and the desktop's notification server by the test on a profile's bus.

#include "LoopbackWeb.h"
#include "DaemonControlLine.h"
#include "NotificationServerStandIn.h"
#include "PeerArrivals.h"
#include "ProfileChats.h"
#include "ProfileProcess.h"
#include "ServiceProcess.h"
#include "ShellRig.h"
#include "Xvfb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using testing_support::ControlLine;

namespace {

constexpr const char *email = "owner@example.org";
constexpr const char *masterPassword = "a long master password";
// Both profiles run on this machine, and a device is named after its machine.
const QString deskName = QSysInfo::machineHostName();

// The page South serves on its loopback: it says at which port it was opened, and its button
// tells the server it was pressed.
constexpr const char *reportPage = R"(<!doctype html><title>Weekly report</title>
<h1>Weekly report</h1><p id="where"></p><p id="state">Not seen yet</p>
<button onclick="fetch('/seen'); document.getElementById('state').textContent = 'Seen by the agent'">Mark as seen</button>
<script>document.getElementById('where').textContent = 'Opened at port ' + location.port + '.'</script>)";
constexpr const char *seeTheReport = "Mark the weekly report as seen";

// South's chats run the scripted agent: told to mark the report as seen, it opens the page beside
// the chat, reads it, clicks its button and reads it again, and reports the turn's tokens of its
// model, which the service's catalogue prices.
void writeAgentScript(const QString &path, quint16 port)
{
    const QJsonObject model{
        {"id", "model"},           {"name", "Model"},
        {"category", "model"},     {"type", "select"},
        {"currentValue", "gpt-5"}, {"options", QJsonArray{QJsonObject{{"value", "gpt-5"}, {"name", "GPT-5"}}}}};
    const auto tool = [](const char *name, const QJsonObject &arguments) {
        return QJsonObject{{"mcp", QJsonObject{{"calls", QJsonArray{QJsonObject{{"tool", name}, {"arguments", arguments}}}}}}};
    };
    const QJsonArray turn{tool("browser_show", {{"url", QStringLiteral("http://localhost:%1/report").arg(port)}}),
                          tool("browser_read", {}), tool("browser_click", {{"ref", QJsonObject{{"ref_of", "Mark as seen"}}}}),
                          tool("browser_read", {}),
                          QJsonObject{{"usage", QJsonObject{{"inputTokens", 1000000}, {"outputTokens", 100000}}}}};
    const QJsonObject script{{"session", QJsonObject{{"configOptions", QJsonArray{model}}}},
                             {"turns", QJsonObject{{seeTheReport, turn}}}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
        throw std::runtime_error("the agent's script could not be written");
}
// What North's chat's agent is asked to send South's chat, and how it does: it lists its chat's
// connections with its link tool and sends over the one to South's chat, as an agent does when
// the person asks it to tell the other chat something.
const QStringList northMessages{QStringLiteral("Here are the logs you asked for"),
                                QStringLiteral("The nightly run failed at 03:12")};
QString askNorthToSend(const QString &text)
{
    return QStringLiteral("Tell South: ") + text;
}
void writeNorthScript(const QString &path)
{
    const auto links = [](const char *tool, const QJsonObject &arguments) {
        return QJsonObject{{"mcp",
                            QJsonObject{{"server", "vantle_links"},
                                        {"calls", QJsonArray{QJsonObject{{"tool", tool}, {"arguments", arguments}}}}}}};
    };
    QJsonObject turns;
    for (const QString &text : northMessages)
        turns.insert(askNorthToSend(text),
                     QJsonArray{links("links_list", {}),
                                links("links_send", {{"link_id", QJsonObject{{"link_of", "South logs"}}}, {"text", text}})});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject{{"turns", turns}}).toJson()) < 0)
        throw std::runtime_error("the agent's script could not be written");
}
// The service's price catalogue: at $1 a million tokens in and $10 out, the turn costs $2.
constexpr const char *prices = R"({"currency":"USD","per_tokens":1000000,"models":{"gpt-5":{"input":1,"output":10}}})";

// The laptop shows web pages, which are drawn on an X server: the one the tests run on
// (scripts/e2e), else an Xvfb of this program's. Its environment for the app.
QProcessEnvironment laptopScreen()
{
    QProcessEnvironment screen;
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return screen;
    const int display = xvfb::start();
    if (display < 0)
        return screen;
    screen.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    screen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    screen.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
    screen.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    screen.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    return screen;
}

// What every step shares. Made by the first step, gone with the program.
struct DevicesRig {
    ServiceProcess service;
    ShellRig north;
    ShellRig south;
    testing_support::LoopbackWeb web; // South's own web server
    QTemporaryDir scripts;
    std::unique_ptr<ProfileProcess> desk;   // profile A, which makes the account
    std::unique_ptr<ProfileProcess> laptop; // profile B, which joins it
    QString northChat, southChat;           // the desk's connected chats, as their daemons know them
    bool broken = false;                    // a step failed: the later ones have nothing to stand on
};

DevicesRig *rig = nullptr;

class TwoDevices : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
        xvfb::stop();
    }
    void SetUp() override
    {
        if (rig && rig->broken)
            GTEST_SKIP() << "an earlier step failed";
    }
    void TearDown() override
    {
        if (!rig)
            return;
        // A failed step leaves pictures of both apps' windows to look at.
        if (HasFailure()) {
            rig->broken = true;
            for (ProfileProcess *profile : {rig->desk.get(), rig->laptop.get()})
                if (profile && profile->running()) {
                    const QString path = QDir::temp().filePath(
                        QStringLiteral("vantle-e2e-%1-%2").arg(profile->name()).arg(QCoreApplication::applicationPid()));
                    const QJsonObject pictures = profile->ask({{"op", "picture"}, {"path", path}});
                    std::fprintf(stderr, "the windows at the end: %s\n", qPrintable(pictures.value("text").toString()));
                }
        }
        // Every QML warning either app logged is a fault.
        for (ProfileProcess *profile : {rig->desk.get(), rig->laptop.get()})
            if (profile && profile->running()) {
                const QString warnings = profile->ask({{"op", "warnings"}}).value("text").toString();
                EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
            }
    }

    static ProfileProcess &desk() { return *rig->desk; }
    static ProfileProcess &laptop() { return *rig->laptop; }

    // The account page of a profile's settings, opened from the sidebar's account corner, pointed
    // at the test's service.
    static ::testing::AssertionResult openAccountPage(ProfileProcess &profile)
    {
        if (!profile.click(QStringLiteral("accountButton")) || !profile.click(QStringLiteral("entry:account"))
            || !profile.wait(QStringLiteral("serviceAddress")))
            return ::testing::AssertionFailure() << profile.lastProblem().toStdString();
        if (!profile.type(QStringLiteral("serviceAddress"), rig->service.address())
            || !profile.click(QStringLiteral("saveServiceAddress")))
            return ::testing::AssertionFailure() << profile.lastProblem().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Waits until an item shows `part` among its texts.
    static ::testing::AssertionResult showsWithin(ProfileProcess &profile, const QString &name, const QString &part, int ms)
    {
        QDeadlineTimer deadline(ms);
        QString text;
        do {
            text = profile.shown(name, 1000);
            if (text.contains(part))
                return ::testing::AssertionSuccess();
        } while (!deadline.hasExpired());
        return ::testing::AssertionFailure()
            << name.toStdString() << " never showed \"" << part.toStdString() << "\"; it shows: " << text.toStdString();
    }
    // With VANTLE_E2E_PICTURES set, the profile's windows are saved there as <step>-<n>.png.
    static void picture(ProfileProcess &profile, const char *step)
    {
        const QString folder = qEnvironmentVariable("VANTLE_E2E_PICTURES");
        if (!folder.isEmpty())
            profile.ask({{"op", "picture"}, {"path", QDir(folder).filePath(profile.name() + "-" + step)}});
    }

    // Answers the app's "are you this device's owner?" with the person's login password.
    static ::testing::AssertionResult confirmOwner(ProfileProcess &profile)
    {
        if (!profile.type(QStringLiteral("ownerPassword"), profile.ownerPassword())
            || !profile.click(QStringLiteral("ownerConfirm")) || !profile.gone(QStringLiteral("ownerPasswordPrompt")))
            return ::testing::AssertionFailure() << profile.lastProblem().toStdString();
        return ::testing::AssertionSuccess();
    }
    static std::unique_ptr<ControlLine> control(ShellRig &server) { return profile_chats::control(server); }
    static QString newChatOnDesk(ShellRig &server, const QString &name, const QString &message, const QString &title)
    {
        return profile_chats::newChat(desk(), server, name, message, title);
    }
    static QJsonObject linkOf(ControlLine &line, const QString &chat)
    {
        return line.call(QStringLiteral("links.get"), {{"session_id", chat}}).value("links").toArray().first().toObject();
    }
    // North's chat is asked, as any client asks it, to tell South's chat `text`; its agent sends it
    // with its own link tool. True once the chat took the message.
    static bool sendFromNorth(ControlLine &north, const QString &text)
    {
        const QJsonArray content{QJsonObject{{"type", "text"}, {"text", askNorthToSend(text)}}};
        return north.call(QStringLiteral("session.prompt"), {{"session_id", rig->northChat}, {"content", content}})
            .contains(QStringLiteral("queued"));
    }
    // Opens a chat in the desk's window from its sidebar row.
    static ::testing::AssertionResult openChatOnDesk(const QString &title)
    {
        if (!desk().click(QStringLiteral("chatRow"), title))
            return ::testing::AssertionFailure() << desk().lastProblem().toStdString();
        return ::testing::AssertionSuccess();
    }
    static bool eventually(const std::function<bool()> &done, int ms = 60000) { return QTest::qWaitFor(done, ms); }
};

TEST_F(TwoDevices, Step1TwoProfilesTwoServersAndTheService)
{
    rig = new DevicesRig;
    ASSERT_TRUE(rig->service.listening());
    QFile catalogue(QDir(rig->service.dataFolder()).filePath(QStringLiteral("prices.json")));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly) && catalogue.write(prices) > 0);
    catalogue.close();
    rig->web.setPage("/report", reportPage);
    const QString script = rig->scripts.filePath(QStringLiteral("agent.json"));
    writeAgentScript(script, rig->web.port());
    const QString northScript = rig->scripts.filePath(QStringLiteral("north.json"));
    writeNorthScript(northScript);
    if (!rig->north.start(true, testing_support::VantledProcess::scriptedAgentArguments(northScript))
        || !rig->south.start(true, testing_support::VantledProcess::scriptedAgentArguments(script))) {
        rig->broken = true;
        GTEST_SKIP() << "password logins need the throwaway accounts (root, CI=true): "
                     << rig->north.account.reason().toStdString();
    }
    rig->desk = std::make_unique<ProfileProcess>(QStringLiteral("desk"));
    rig->laptop = std::make_unique<ProfileProcess>(QStringLiteral("laptop"), laptopScreen());
    for (ProfileProcess *profile : {&desk(), &laptop()}) {
        ASSERT_TRUE(profile->problem().isEmpty()) << profile->problem().toStdString();
        const QString started = profile->start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }

    // Both start with no servers.
    EXPECT_TRUE(desk().wait(QStringLiteral("addFirstServer"))) << desk().lastProblem().toStdString();
    EXPECT_TRUE(laptop().wait(QStringLiteral("addFirstServer"))) << laptop().lastProblem().toStdString();

    // The desk adds both servers with the wizard, each logged in with its password.
    for (ShellRig *server : {&rig->north, &rig->south}) {
        const QString name = server == &rig->north ? QStringLiteral("North") : QStringLiteral("South");
        const QJsonObject added = desk().ask({{"op", "addServer"},
                                              {"server", name},
                                              {"host", server->sshd->host()},
                                              {"port", server->sshd->port()},
                                              {"user", server->account.name()},
                                              {"password", server->account.password()},
                                              {"ms", 120000}});
        ASSERT_TRUE(added.value("ok").toBool()) << name.toStdString() << ": " << added.value("why").toString().toStdString();
        EXPECT_TRUE(desk().wait(QStringLiteral("serverName"), name)) << desk().lastProblem().toStdString();
    }
}

TEST_F(TwoDevices, Step2TheLaptopJoinsTheDesksAccountAndGetsItsItems)
{
    ASSERT_NE(rig, nullptr);
    // The desk makes the account and closes the welcome page.
    ASSERT_TRUE(openAccountPage(desk()));
    ASSERT_TRUE(desk().click(QStringLiteral("createAccount"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("email"), QString::fromLatin1(email)));
    ASSERT_TRUE(desk().type(QStringLiteral("password"), QString::fromLatin1(masterPassword)));
    ASSERT_TRUE(desk().type(QStringLiteral("again"), QString::fromLatin1(masterPassword)));
    ASSERT_TRUE(desk().click(QStringLiteral("confirmButton"))) << desk().lastProblem().toStdString();
    // What this computer has goes into the new account: both servers and their saved passwords.
    EXPECT_EQ(desk().shown(QStringLiteral("joinQuestionText")),
              QStringLiteral("Add this computer's 2 servers and 2 saved passwords to your new account?"));
    ASSERT_TRUE(desk().click(QStringLiteral("joinAdd"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("ready"), {}, 60000)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("cancelButton"))) << desk().lastProblem().toStdString();
    EXPECT_EQ(desk().shown(QStringLiteral("email")), QString::fromLatin1(email));

    // The laptop offers to pair: a link and a check code.
    ASSERT_TRUE(openAccountPage(laptop()));
    ASSERT_TRUE(laptop().click(QStringLiteral("pairThisDevice"))) << laptop().lastProblem().toStdString();
    const QJsonObject copyLink = laptop().ask({{"op", "wait"}, {"name", "copyLink"}, {"ms", 60000}});
    const QString link = copyLink.value("text").toString();
    ASSERT_TRUE(link.startsWith(QLatin1String("vantle://pair/"))) << QJsonDocument(copyLink).toJson().toStdString();
    const QString laptopCode = laptop().shown(QStringLiteral("checkCode"));
    ASSERT_FALSE(laptopCode.isEmpty());

    // The desk adds it from the link, showing the same check code, its owner's password typed.
    ASSERT_TRUE(desk().click(QStringLiteral("addDevice"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("link"), link));
    ASSERT_TRUE(desk().click(QStringLiteral("continue"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("headline"), {}, 30000)) << desk().lastProblem().toStdString();
    EXPECT_EQ(desk().shown(QStringLiteral("checkCode")), laptopCode);
    ASSERT_TRUE(desk().click(QStringLiteral("confirmButton"))) << desk().lastProblem().toStdString();
    // The login-password prompt asks over the Settings window whose sheet asked, not behind it.
    EXPECT_EQ(desk().ask({{"op", "wait"}, {"name", "ownerPassword"}}).value("window").toString(),
              QStringLiteral("settingsWindow"));
    ASSERT_TRUE(confirmOwner(desk()));

    // Both say so.
    ASSERT_TRUE(laptop().wait(QStringLiteral("doneTitle"), {}, 90000)) << laptop().lastProblem().toStdString();
    EXPECT_EQ(laptop().shown(QStringLiteral("doneTitle")), QStringLiteral("Signed in as ") + QString::fromLatin1(email));
    ASSERT_TRUE(desk().wait(QStringLiteral("doneTitle"), {}, 90000)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("confirmButton")));
    ASSERT_TRUE(desk().click(QStringLiteral("confirmButton")));

    // The desk's servers come to the laptop's sidebar.
    for (const QString &name : {QStringLiteral("North"), QStringLiteral("South")})
        EXPECT_TRUE(laptop().wait(QStringLiteral("serverName"), name, 90000)) << laptop().lastProblem().toStdString();

    // A snippet the desk writes in its settings comes to the laptop's, and so do the servers'
    // saved passwords.
    ASSERT_TRUE(desk().click(QStringLiteral("tab.snippets"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("emptyNewButton"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("nameField"), QStringLiteral("Disk use")));
    ASSERT_TRUE(desk().type(QStringLiteral("commandField"), QStringLiteral("df -h")));
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("snippetEditorSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("tab.account")));
    ASSERT_TRUE(desk().click(QStringLiteral("syncNow")));
    ASSERT_TRUE(laptop().click(QStringLiteral("syncNow")));
    ASSERT_TRUE(laptop().click(QStringLiteral("tab.snippets"))) << laptop().lastProblem().toStdString();
    EXPECT_TRUE(laptop().wait(QStringLiteral("libraryRow0"), {}, 60000)) << laptop().lastProblem().toStdString();
    EXPECT_TRUE(laptop().shown(QStringLiteral("snippetRows")).contains(QStringLiteral("Disk use")));
    ASSERT_TRUE(laptop().click(QStringLiteral("tab.passwords"))) << laptop().lastProblem().toStdString();
    const QString saved = laptop().shown(QStringLiteral("savedSection"));
    EXPECT_TRUE(saved.contains(QStringLiteral("North")) && saved.contains(QStringLiteral("South"))) << saved.toStdString();

    // A forward the desk makes from North's menu comes to the laptop's sidebar.
    ASSERT_TRUE(desk().click(QStringLiteral("serverName"), QStringLiteral("North"), true)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:newForward"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("forwardEditor"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("portField0"), QStringLiteral("47911")));
    ASSERT_TRUE(desk().typeWithin(QStringLiteral("forwardEditor"), QStringLiteral("nameField"), QStringLiteral("Web app")));
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("forwardEditor"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().gone(QStringLiteral("forwardEditor"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("syncNow")));
    ASSERT_TRUE(laptop().click(QStringLiteral("tab.account")));
    ASSERT_TRUE(laptop().click(QStringLiteral("syncNow")));
    ASSERT_TRUE(laptop().wait(QStringLiteral("forwardsTitle"), QStringLiteral("Forwards (1)"), 60000))
        << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("forwardsChevron"))) << laptop().lastProblem().toStdString();
    EXPECT_TRUE(laptop().shown(QStringLiteral("forwardRow")).contains(QStringLiteral("Web app")))
        << laptop().lastProblem().toStdString();
}

TEST_F(TwoDevices, Step2TheLaptopAsksForTheDesksKeyAndLogsInWithIt)
{
    ASSERT_NE(rig, nullptr);
    // A key of the desk's own making, installed on both servers from its page.
    ASSERT_TRUE(desk().click(QStringLiteral("topBar:keys"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("createKey"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("nameField"), QStringLiteral("Deploy")));
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("createKeySheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("keyCard:Deploy"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("installOnServers"))) << desk().lastProblem().toStdString();
    for (int server = 0; server < 2; ++server)
        ASSERT_TRUE(desk().ask({{"op", "click"}, {"name", "chosen"}, {"index", server}}).value("ok").toBool());
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("keyServersSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    for (const QString &server : {QStringLiteral("North"), QStringLiteral("South")})
        EXPECT_TRUE(desk().wait(QStringLiteral("outcome"), QStringLiteral("Installed"), 60000)) << server.toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("keyServersSheet"), QStringLiteral("cancelButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("done"))) << desk().lastProblem().toStdString();

    // The key comes to the laptop's list, its private half on the desk only; the laptop asks for it.
    ASSERT_TRUE(laptop().click(QStringLiteral("topBar:keys"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("keyCard:Deploy"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("copyHere"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(confirmOwner(laptop()));
    ASSERT_TRUE(laptop().wait(QStringLiteral("copyStatus"))) << laptop().lastProblem().toStdString();

    // The desk's owner sends it from the request's banner.
    ASSERT_TRUE(desk().click(QStringLiteral("syncNow")));
    ASSERT_TRUE(desk().wait(QStringLiteral("keyRequestBanner"), {}, 60000)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("sendKey"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(confirmOwner(desk()));
    EXPECT_TRUE(desk().gone(QStringLiteral("keyRequestBanner"), 30000)) << desk().lastProblem().toStdString();

    // The laptop's sheet takes it into this computer's keyring.
    ASSERT_TRUE(laptop().wait(QStringLiteral("copyOutcome"), {}, 90000)) << laptop().lastProblem().toStdString();
    const QString copied = laptop().shown(QStringLiteral("copyOutcome"));
    EXPECT_TRUE(copied.contains(QStringLiteral("Deploy is on this computer now."))) << copied.toStdString();
    ASSERT_TRUE(laptop().clickWithin(QStringLiteral("keyCopySheet"), QStringLiteral("cancelButton")))
        << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("done"))) << laptop().lastProblem().toStdString();

    // While North still asks the laptop to log in (the servers' saved passwords may have got it
    // in first), its Log In sheet offers the key, and the laptop logs in with it.
    if (laptop().wait(QStringLiteral("loginNotice"), QStringLiteral("Log in to North"), 5000)) {
        ASSERT_TRUE(laptop().click(QStringLiteral("loginNotice"), QStringLiteral("Log in to North")))
            << laptop().lastProblem().toStdString();
        ASSERT_TRUE(laptop().wait(QStringLiteral("usableKeys"), {}, 30000)) << laptop().lastProblem().toStdString();
        EXPECT_TRUE(laptop().shown(QStringLiteral("usableKeys")).contains(QStringLiteral("Deploy")));
        ASSERT_TRUE(laptop().click(QStringLiteral("logInWithKey"))) << laptop().lastProblem().toStdString();
        // Logged in, the sheet offers to install this device's own key too; that is skipped.
        ASSERT_TRUE(laptop().wait(QStringLiteral("keyOffer"), {}, 60000)) << laptop().lastProblem().toStdString();
        EXPECT_TRUE(laptop().shown(QStringLiteral("serverLoginSheet")).contains(QStringLiteral("Logged in with Deploy")));
        ASSERT_TRUE(laptop().clickWithin(QStringLiteral("serverLoginSheet"), QStringLiteral("cancelButton")))
            << laptop().lastProblem().toStdString();
        EXPECT_TRUE(laptop().wait(QStringLiteral("loginDone"),
                                  QStringLiteral("No key installed. This device logs in to North with Deploy.")))
            << laptop().lastProblem().toStdString();
        ASSERT_TRUE(laptop().clickWithin(QStringLiteral("serverLoginSheet"), QStringLiteral("cancelButton")))
            << laptop().lastProblem().toStdString();
        EXPECT_TRUE(laptop().gone(QStringLiteral("serverLoginSheet"))) << laptop().lastProblem().toStdString();
    }
    EXPECT_TRUE(laptop().gone(QStringLiteral("loginNotice"), 30000)) << "both servers let the laptop in now";
}

TEST_F(TwoDevices, Step3TheLaptopsAgentReadsAndClicksSouthsPageThroughAPageForward)
{
    ASSERT_NE(rig, nullptr);
    // A chat started from South's menu on the laptop asks its agent to see to the page.
    ASSERT_TRUE(laptop().click(QStringLiteral("serverName"), QStringLiteral("South"), true))
        << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("entry:newChat"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().typeWithin(QStringLiteral("inputBox"), QStringLiteral("field"), QString::fromLatin1(seeTheReport)))
        << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("send"))) << laptop().lastProblem().toStdString();

    // The page opens beside the chat, named as South knows it, and the agent's wish to read it
    // waits in the tray.
    const QString southsAddress = QStringLiteral("localhost:%1/report").arg(rig->web.port());
    EXPECT_TRUE(showsWithin(laptop(), QStringLiteral("webAddressText"), southsAddress, 60000));
    ASSERT_TRUE(showsWithin(laptop(), QStringLiteral("waitingTray"),
                            QStringLiteral("wants to read ") + southsAddress.section(QLatin1Char('/'), 0, 0), 60000));
    picture(laptop(), "3-read-asked");
    ASSERT_TRUE(laptop().clickWithin(QStringLiteral("waitingTray"), QStringLiteral("allow")))
        << laptop().lastProblem().toStdString();

    // It reads the page: its reply says what the page says, loaded at this computer's end of a
    // forward of South's port.
    EXPECT_TRUE(showsWithin(laptop(), QStringLiteral("replyText"), QStringLiteral("Not seen yet"), 60000));
    const QString reply = laptop().shown(QStringLiteral("replyText"));
    EXPECT_TRUE(reply.contains(QStringLiteral("Opened at port "))
                && !reply.contains(QStringLiteral("Opened at port %1.").arg(rig->web.port())))
        << reply.toStdString();
    EXPECT_GE(rig->web.asked("/report"), 1);
    EXPECT_EQ(rig->web.asked("/seen"), 0);

    // Then it asks to act in the page to click its button; allowed from the tray, the click
    // happens in the page, which tells South, and the agent reads what the page says now.
    ASSERT_TRUE(showsWithin(laptop(), QStringLiteral("waitingTray"), QStringLiteral("wants to use"), 60000));
    picture(laptop(), "3-click-asked");
    ASSERT_TRUE(laptop().clickWithin(QStringLiteral("waitingTray"), QStringLiteral("allow")))
        << laptop().lastProblem().toStdString();
    EXPECT_TRUE(showsWithin(laptop(), QStringLiteral("replyText"), QStringLiteral("Seen by the agent"), 60000));
    EXPECT_TRUE(laptop().shown(QStringLiteral("replyText")).contains(QStringLiteral("browser_click: {&quot;ok&quot;:true")));
    EXPECT_EQ(rig->web.asked("/seen"), 1);
    // Nothing waits any more, and the page's agent control tells what the chat may do there now.
    EXPECT_FALSE(laptop().shown(QStringLiteral("waitingTray")).contains(QStringLiteral("wants to")));
    EXPECT_TRUE(laptop().wait(QStringLiteral("agentControlText"), QStringLiteral("Can Drive")))
        << laptop().lastProblem().toStdString();
    picture(laptop(), "3-clicked");
}

TEST_F(TwoDevices, Step3TheUsageWindowPricesTheAgentsTurn)
{
    ASSERT_NE(rig, nullptr);
    // The laptop's usage window, from its account corner, prices the turn with the service's
    // catalogue: a cost, not a dash. What it counted less than a minute ago stands until it is
    // refreshed, as the person does.
    ASSERT_TRUE(laptop().click(QStringLiteral("accountButton"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("entry:usage"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().wait(QStringLiteral("usageView"))) << laptop().lastProblem().toStdString();
    ASSERT_TRUE(laptop().click(QStringLiteral("refreshButton"))) << laptop().lastProblem().toStdString();
    EXPECT_TRUE(showsWithin(laptop(), QStringLiteral("headline"), QStringLiteral("$2.00"), 60000));
    EXPECT_TRUE(showsWithin(laptop(), QStringLiteral("amount"), QStringLiteral("$2.00"), 10000));
    picture(laptop(), "3-usage");
}

TEST_F(TwoDevices, Step4TwoConnectedChatsAndTheRelayWithBothAppsClosed)
{
    ASSERT_NE(rig, nullptr);
    const auto north = control(rig->north);
    const auto south = control(rig->south);
    // A chat on each server, started on the desk.
    rig->northChat = newChatOnDesk(rig->north, QStringLiteral("North"), QStringLiteral("Ask South for the logs"),
                                   QStringLiteral("North logs"));
    rig->southChat = newChatOnDesk(rig->south, QStringLiteral("South"), QStringLiteral("Collect the logs"),
                                   QStringLiteral("South logs"));
    ASSERT_FALSE(rig->northChat.isEmpty() || rig->southChat.isEmpty());

    // South's chat, open in the window, is connected to North's from its menu: both ways, asking
    // first. Return in the search picks the one chat it leaves.
    ASSERT_TRUE(desk().click(QStringLiteral("chatMenuButton"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:Connect to Another Chat\u2026"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("searchField"), QStringLiteral("North logs")));
    ASSERT_TRUE(desk().ask({{"op", "return"}}).value("ok").toBool()) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("chosenMark"))) << "Return picked no chat: " << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("askToggle"))) << desk().lastProblem().toStdString();
    picture(desk(), "4-connect");
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("connectChatSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().gone(QStringLiteral("connectChatSheet"))) << desk().lastProblem().toStdString();
    // Both daemons hold the link, which names the relay and asks first.
    ASSERT_TRUE(
        eventually([&] { return !linkOf(*north, rig->northChat).isEmpty() && !linkOf(*south, rig->southChat).isEmpty(); }));
    const QJsonObject link = linkOf(*north, rig->northChat);
    EXPECT_TRUE(link.value("ask").toBool()) << QJsonDocument(link).toJson().toStdString();
    EXPECT_FALSE(link.value("relay").toString().isEmpty()) << QJsonDocument(link).toJson().toStdString();

    // North's agent writes to South's chat: the desk holds it until the person allows it.
    ASSERT_TRUE(sendFromNorth(*north, northMessages.at(0)));
    ASSERT_TRUE(desk().wait(QStringLiteral("askBanner"), {}, 60000)) << desk().lastProblem().toStdString();
    EXPECT_EQ(desk().shown(QStringLiteral("askText")), QStringLiteral("Here are the logs you asked for"));
    EXPECT_EQ(testing_support::peerArrivals(*south, rig->southChat, QStringLiteral("Here are the logs you asked for")), 0);
    ASSERT_TRUE(desk().click(QStringLiteral("allowAsk"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(openChatOnDesk(QStringLiteral("South logs")));
    EXPECT_TRUE(desk().wait(QStringLiteral("peerText"), QStringLiteral("Here are the logs you asked for"), 60000))
        << desk().lastProblem().toStdString();
    // The card of the message in North's chat says it was delivered rather than waiting.
    ASSERT_TRUE(openChatOnDesk(QStringLiteral("North logs")));
    EXPECT_TRUE(desk().wait(QStringLiteral("peerStatus"), QStringLiteral("Delivered"), 60000))
        << "the sender's card says " << desk().shown(QStringLiteral("peerStatus")).toStdString();
    ASSERT_TRUE(openChatOnDesk(QStringLiteral("South logs")));

    // Asking first is turned off from the chat's Connections sheet; the daemons hear of it.
    ASSERT_TRUE(desk().click(QStringLiteral("chatMenuButton"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:Connections\u2026"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("editConnection"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("askToggle"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("connectChatSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(eventually([&] { return !linkOf(*north, rig->northChat).value("ask").toBool(); }));
    ASSERT_TRUE(desk().ask({{"op", "escape"}}).value("ok").toBool());

    // Both apps close; a message still goes, sealed, through the relay.
    for (ProfileProcess *profile : {&desk(), &laptop()}) {
        const QString warnings = profile->quit();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    }
    const QString relayed = northMessages.at(1);
    ASSERT_TRUE(sendFromNorth(*north, relayed));
    ASSERT_TRUE(eventually(
        [&] {
            south->call(QStringLiteral("test.relay_collect"));
            return testing_support::peerArrivals(*south, rig->southChat, relayed) == 1;
        },
        30000));

    // Reopened, the desk shows it in South's chat, once, though North still offers it to the app.
    for (ProfileProcess *profile : {&desk(), &laptop()}) {
        const QString started = profile->start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }
    ASSERT_TRUE(openChatOnDesk(QStringLiteral("South logs")));
    EXPECT_TRUE(desk().wait(QStringLiteral("peerText"), relayed, 60000)) << desk().lastProblem().toStdString();
    EXPECT_TRUE(eventually([&] {
        return north->call(QStringLiteral("links.pending"), {{"watch", false}}).value("messages").toArray().isEmpty();
    })) << "the desk acknowledges what the relay carried";
    EXPECT_EQ(testing_support::peerArrivals(*south, rig->southChat, relayed), 1);
}

TEST_F(TwoDevices, Step5AnApprovalAskedWhileTheAppIsClosedIsANotificationThatOpensItsChat)
{
    ASSERT_NE(rig, nullptr);
    ASSERT_FALSE(rig->northChat.isEmpty());
    const auto north = control(rig->north);
    // Both devices, started again since they joined the account, registered their push targets.
    ASSERT_TRUE(eventually([&] { return north->call(QStringLiteral("test.state")).value("push_devices").toArray().size() == 2; }))
        << QJsonDocument(north->call(QStringLiteral("test.state"))).toJson().toStdString();

    // The desktop's part: a notification server on the desk's session bus, and the app's start
    // for a clicked notification recorded (the test starts the app with what it was given).
    NotificationServerStandIn server;
    QDBusConnection bus = desk().connectToBus(QStringLiteral("notifications"));
    ASSERT_TRUE(server.serveOn(bus));
    const QString starter = desk().home() + QStringLiteral("/start-vantle");
    const QString started = starter + QStringLiteral(".args");
    QFile script(starter);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.new\" && mv \"$0.args.new\" \"$0.args\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    // The desk closes; its notification receiver runs, as at log-in.
    const QString warnings = desk().quit();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    QProcess receiver;
    QProcessEnvironment receiverEnv;
    receiverEnv.insert(QStringLiteral("VANTLE_APP_PATH"), starter);
    ASSERT_TRUE(desk().startAsOwner(receiver, QStringLiteral(VANTLE_NOTIFY_PATH), {}, receiverEnv));

    // North's agent asks for an approval in the chat.
    north->call(QStringLiteral("test.request_approval"),
                {{"session_id", rig->northChat}, {"approval_id", "deploy-1"}, {"title", "Deploy the site"}});
    ASSERT_TRUE(eventually([&] { return !server.summaries.isEmpty(); }, 90000)) << "no notification was shown";
    // Its chat's title after its server's name: North, though both servers run on this machine
    // under one host name.
    ASSERT_EQ(server.summaries.size(), 1);
    EXPECT_EQ(server.summaries.first(), QStringLiteral("North: North logs"));
    EXPECT_EQ(server.bodies, QStringList{QStringLiteral("Asks for approval: Deploy the site")});

    // The person clicks it: the app starts at the chat, its approval waiting there.
    ASSERT_TRUE(server.clickLast(bus));
    ASSERT_TRUE(eventually([&] { return QFile::exists(started); }, 20000)) << "the receiver did not start the app";
    QFile arguments(started);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QStringList given = QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    receiver.terminate();
    receiver.waitForFinished(5000);
    ASSERT_EQ(given.size(), 2) << given.join(' ').toStdString();
    EXPECT_EQ(given.first(), QStringLiteral("--notification"));
    const QString opened = desk().start(given);
    ASSERT_TRUE(opened.isEmpty()) << opened.toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("approvalTitle"), QStringLiteral("Deploy the site"), 60000))
        << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().wait(QStringLiteral("titleText"), QStringLiteral("North logs"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("option-allow"))) << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().wait(QStringLiteral("approvalOutcome"), {}, 30000)) << desk().lastProblem().toStdString();
}

TEST_F(TwoDevices, Step6AChatWithItsBirdAndADailyRepeat)
{
    ASSERT_NE(rig, nullptr);
    // A chat started from North's menu on the desk; a message goes and its reply streams in.
    ASSERT_TRUE(desk().click(QStringLiteral("serverName"), QStringLiteral("North"), true)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:newChat"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().typeWithin(QStringLiteral("inputBox"), QStringLiteral("field"), QStringLiteral("Check the logs")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("send"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("replyText"), {}, 60000)) << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().shown(QStringLiteral("replyText")).contains(QStringLiteral("You said: Check the logs")))
        << desk().shown(QStringLiteral("replyText")).toStdString();

    // The chat's bird sits in its sidebar row and at the foot of its transcript.
    EXPECT_TRUE(desk().wait(QStringLiteral("rowWren"))) << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().wait(QStringLiteral("footWren"))) << desk().lastProblem().toStdString();

    // A message sent with Repeat on repeats daily: the composer's choice, then the chat's banner.
    ASSERT_TRUE(
        desk().typeWithin(QStringLiteral("inputBox"), QStringLiteral("field"), QStringLiteral("Check the overnight logs")));
    ASSERT_TRUE(desk().click(QStringLiteral("repeatOff"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("repeatOptionsNote"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("repeatArm"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("repeatOn"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("send"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("repeatBanner"), {}, 30000)) << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().shown(QStringLiteral("repeatBannerTitle")).startsWith(QStringLiteral("Repeats daily at ")))
        << desk().shown(QStringLiteral("repeatBannerTitle")).toStdString();
    EXPECT_TRUE(desk().gone(QStringLiteral("repeatOff"))) << desk().lastProblem().toStdString();
}

// The tunnel's step (a page of a server reached by its name, in a network namespace) comes last.

} // namespace
