// Where a click on a link in agent text goes, and the question asked before a link leaves the
// app for another application.

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/ReplyLinkHandler.h"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace {

using ActionKind = ReplyLinkAction::Kind;

struct LinkCase {
    const char *link;
    bool inChat;
    ActionKind kind;
    const char *path; // for server files and Files views
};

class ReplyLinkDecision : public testing::TestWithParam<LinkCase> {};

TEST_P(ReplyLinkDecision, FollowsTheOneRuleForAgentLinks)
{
    const LinkCase &c = GetParam();
    const ReplyLinkAction action = ReplyLinkHandler::decide(QUrl(QString::fromUtf8(c.link)), QStringLiteral("/srv/app"),
                                                            QStringLiteral("/home/ada"), c.inChat);
    EXPECT_EQ(action.kind, c.kind) << c.link;
    if (c.path) {
        EXPECT_EQ(action.path, QString::fromUtf8(c.path)) << c.link;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyLinkDecision,
                         testing::Values(
                             // Web and mail go to the system at once, in a chat or not.
                             LinkCase{"https://example.com/docs", true, ActionKind::system, nullptr},
                             LinkCase{"HTTP://example.com", false, ActionKind::system, nullptr},
                             LinkCase{"mailto:ada@example.com", true, ActionKind::system, nullptr},
                             // Every other scheme is asked about first, also outside a chat.
                             LinkCase{"ssh://ada@example.com", true, ActionKind::ask, nullptr},
                             LinkCase{"vscode://file/srv/app/main.ts", false, ActionKind::ask, nullptr},
                             LinkCase{"tel:+123456", true, ActionKind::ask, nullptr},
                             // Script links and this app's own schemes never leave the app.
                             LinkCase{"javascript:alert(1)", true, ActionKind::nothing, nullptr},
                             LinkCase{"vantle://chat/1", true, ActionKind::nothing, nullptr},
                             // An address of the server itself opens beside the chat; outside a chat it is a web link.
                             LinkCase{"http://localhost:3000/", true, ActionKind::browserBeside, nullptr},
                             LinkCase{"http://127.0.0.1:8080/x", true, ActionKind::browserBeside, nullptr},
                             LinkCase{"https://app.localhost/", true, ActionKind::browserBeside, nullptr},
                             LinkCase{"http://localhost:3000/", false, ActionKind::system, nullptr},
                             // Paths on the server resolve against the chat's folder and home.
                             LinkCase{"/etc/hosts", true, ActionKind::serverFile, "/etc/hosts"},
                             LinkCase{"src/app.ts", true, ActionKind::serverFile, "/srv/app/src/app.ts"},
                             LinkCase{"vantle-show-in-files://path?p=/srv/app/src", true, ActionKind::showInFiles,
                                      "/srv/app/src"},
                             // An in-page anchor opens nothing.
                             LinkCase{"#setup", true, ActionKind::nothing, nullptr}));

TEST(ReplyLinkHandler, LocalPortNamesOnlyWebAddressesOfTheServerItself)
{
    EXPECT_EQ(ReplyLinkHandler::localPort(QUrl(QStringLiteral("http://localhost:3000"))), 3000);
    EXPECT_EQ(ReplyLinkHandler::localPort(QUrl(QStringLiteral("https://[::1]/"))), 443);
    EXPECT_EQ(ReplyLinkHandler::localPort(QUrl(QStringLiteral("http://dev.localhost/"))), 80);
    EXPECT_FALSE(ReplyLinkHandler::localPort(QUrl(QStringLiteral("http://localhost.example.com/"))));
    EXPECT_FALSE(ReplyLinkHandler::localPort(QUrl(QStringLiteral("ftp://localhost/"))));
    EXPECT_FALSE(ReplyLinkHandler::localPort(QUrl(QStringLiteral("https://example.com:3000/"))));
}

TEST(LinkPrompt, AsksWithTheFullAddressAndOpensOnlyAfterAYes)
{
    LinkPrompt prompt;
    QSignalSpy opened(&prompt, &LinkPrompt::openRequested);
    const QUrl url(QStringLiteral("zed://open?path=/srv/app/a%20b.ts"));
    prompt.ask(url);
    ASSERT_TRUE(prompt.asking());
    EXPECT_EQ(prompt.title(), QStringLiteral("Open this link?"));
    EXPECT_EQ(prompt.message(),
              QStringLiteral("The agent's reply links to:\nzed://open?path=/srv/app/a%20b.ts\n\n"
                             "It opens in another app. Open it only if you expected it."));

    prompt.answer(false);
    EXPECT_FALSE(prompt.asking());
    EXPECT_EQ(opened.count(), 0);

    // A second question replaces the first; only the last one opens.
    prompt.ask(QUrl(QStringLiteral("ssh://first")));
    prompt.ask(url);
    prompt.answer(true);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), url);
    EXPECT_FALSE(prompt.asking());
    // Answering with nothing asked does nothing.
    prompt.answer(true);
    EXPECT_EQ(opened.count(), 1);
}

TEST(LinkPrompt, OneViewShowsTheQuestionAndAQuestionWhoseViewWentIsDropped)
{
    LinkPrompt prompt;
    QSignalSpy opened(&prompt, &LinkPrompt::openRequested);
    QObject front;
    auto behind = std::make_unique<QObject>();
    EXPECT_FALSE(prompt.take(&front)) << "nothing asked";
    prompt.ask(QUrl(QStringLiteral("ssh://box")));
    EXPECT_TRUE(prompt.take(&front));
    EXPECT_FALSE(prompt.take(behind.get())) << "taken already";
    EXPECT_EQ(prompt.holder(), &front);
    prompt.answer(false);
    EXPECT_EQ(prompt.holder(), nullptr);

    // The view holding a question goes away: the question goes with it, and nothing opens.
    prompt.ask(QUrl(QStringLiteral("ssh://box")));
    ASSERT_TRUE(prompt.take(behind.get()));
    behind.reset();
    EXPECT_FALSE(prompt.asking());
    EXPECT_EQ(prompt.holder(), nullptr);
    EXPECT_EQ(opened.count(), 0);
    prompt.ask(QUrl(QStringLiteral("ssh://again")));
    EXPECT_TRUE(prompt.take(&front));
}

} // namespace
