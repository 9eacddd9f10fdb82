// What the approval card says and offers for each state of getting the VPN allowed.

#include "tunnel/ApprovalCard.h"

#include <gtest/gtest.h>

namespace {

using MacVPNApproval::State;
using Kind = State::Kind;
using ApprovalCard::Action;

// "<action>*" for a primary button, "<action>" for a plain one, in order.
QString buttons(const ApprovalCard::Content &c)
{
    QStringList out;
    for (const auto &b : c.buttons)
        out << ApprovalCard::actionName(b.action) + (b.primary ? QStringLiteral("*") : QString());
    return out.join(QLatin1Char(' '));
}

TEST(ApprovalCardTest, EachStateHasItsIconStepsAndButtons)
{
    struct Case {
        State state;
        const char *icon;
        bool steps, waiting, explained;
        const char *buttons;
    };
    const Case cases[] = {
        {State::of(Kind::starting), "", false, false, false, ""},
        {State::of(Kind::needsApproval), "lock.shield.fill", true, true, true, "installHelper*"},
        {State::of(Kind::ready), "lock.shield.fill", false, false, false, ""},
        {State::of(Kind::notInApplications), "folder.fill", false, false, true, "showFolder"},
        {State::of(Kind::denied), "exclamationmark.triangle.fill", false, false, true, "tryAgain* installHelper"},
        {State::of(Kind::restartNeeded), "lock.shield.fill", false, false, true, ""},
        {State::of(Kind::configurationDenied), "exclamationmark.triangle.fill", false, false, true, "tryAgain*"},
        {State::failed(QStringLiteral("pkexec: no agent")), "exclamationmark.triangle.fill", false, false, false, "tryAgain*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state.name().toStdString());
        const auto content = ApprovalCard::of(c.state, QStringLiteral("sudo install vantle-tunnel"));
        EXPECT_EQ(content.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(content.steps, c.steps);
        EXPECT_EQ(content.waiting, c.waiting);
        EXPECT_EQ(!content.explanation.isEmpty(), c.explained);
        EXPECT_EQ(buttons(content), QString::fromLatin1(c.buttons));
        // The guide is about installing the helper on this system, never about System Settings.
        EXPECT_FALSE(content.explanation.contains(QStringLiteral("System Settings")));
        EXPECT_FALSE(content.explanation.contains(QStringLiteral("macOS")));
    }
    // Where only sudo with the person's password installs it, a failure offers to type it.
    const State failed = State::failed(QStringLiteral("Vantle couldn't install its tunnel helper: sudo asks for your password."));
    EXPECT_EQ(buttons(ApprovalCard::of(failed, {}, true)), QStringLiteral("enterPassword* tryAgain"));
    EXPECT_EQ(buttons(ApprovalCard::of(State::of(Kind::denied), {}, true)), QStringLiteral("tryAgain* installHelper"));
}

TEST(ApprovalCardTest, ARefusedInstallNamesTheCommandAndAFailureIsItsOwnTitle)
{
    const auto denied = ApprovalCard::of(State::of(Kind::denied), QStringLiteral("sudo install vantle-tunnel"));
    EXPECT_TRUE(denied.explanation.endsWith(QStringLiteral("sudo install vantle-tunnel")));

    const QString longText = QStringLiteral("Vantle couldn't install its tunnel helper: ") + QString(300, QLatin1Char('x'));
    const State failed = State::failed(longText);
    EXPECT_EQ(failed.title(), longText);
    EXPECT_TRUE(ApprovalCard::of(failed, {}).explanation.isEmpty());

    const auto steps = MacVPNApproval::steps(QStringLiteral("sudo install vantle-tunnel"), QStringLiteral("/usr/libexec/vantle"));
    for (const auto &step : steps)
        EXPECT_FALSE(step.text.contains(QStringLiteral("System Settings"))) << step.id;
    // The package's helper is in its own folder: the steps name that one.
    EXPECT_TRUE(steps.value(1).text.startsWith(QStringLiteral("The helper in /usr/libexec/vantle gets one right")))
        << steps.value(1).text.toStdString();
}

} // namespace
