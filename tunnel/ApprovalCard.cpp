/*
 * Turns a VPN approval state into the texts, icon and buttons of its card. of() starts from a
 * default Content and fills in just what the state's kind calls for, taking translated labels from
 * button(). actionName() gives an action's untranslated identifier. Nothing is kept between calls,
 * so the same arguments in the same language give the same card.
 */
#include "tunnel/ApprovalCard.h"

#include <QCoreApplication>

namespace ApprovalCard {

namespace {

using Kind = MacVPNApproval::State::Kind;

// Stands in for QObject::tr, as these are free functions. The context must stay "ApprovalCard", or
// existing translations of these texts are no longer found.
QString tr(const char *text)
{
    return QCoreApplication::translate("ApprovalCard", text);
}

Button button(Action action, bool primary)
{
    // There is no default case, so a compiler with switch warnings on can point out a new Action.
    // tryAgain leaves the switch for the final return, which also covers a value outside the enum.
    switch (action) {
    case Action::installHelper:
        return {action, tr("Install Helper"), primary};
    case Action::showFolder:
        return {action, tr("Show Vantle's Folder"), primary};
    case Action::enterPassword:
        return {action, tr("Enter Password…"), primary};
    case Action::tryAgain:
        break;
    }
    return {action, tr("Try Again"), primary};
}

} // namespace

Content of(const MacVPNApproval::State &state, const QString &command, bool takesPassword)
{
    Content c;
    switch (state.kind) {
    // Leaves the default Content: the empty icon stands for the spinner, and there are no buttons
    // to press while the installation starts.
    case Kind::starting:
        break;
    case Kind::needsApproval:
        c.icon = QStringLiteral("lock.shield.fill");
        c.explanation = tr("Vantle's VPN needs its tunnel helper, installed once with your password. Vantle carries on by "
                           "itself as soon as it's installed.");
        c.quietExplanation = true;
        c.steps = true;
        c.waiting = true;
        c.buttons = {button(Action::installHelper, true)};
        break;
    // The two kinds share an icon, but ready has no explanation or buttons.
    case Kind::ready:
    case Kind::restartNeeded:
        c.icon = QStringLiteral("lock.shield.fill");
        if (state.kind == Kind::restartNeeded)
            c.explanation = tr("Vantle finishes setting up the VPN when your computer starts up again.");
        break;
    case Kind::notInApplications:
        c.icon = QStringLiteral("folder.fill");
        c.explanation = tr("Vantle's own copy of the helper, vantle-tunnel, isn't in its folder, so there is nothing to "
                           "install. Reinstall Vantle, or check its folder, then try again.");
        c.buttons = {button(Action::showFolder, false)};
        break;
    // The command goes into the text after translation, so a translation has to keep its %1.
    case Kind::denied:
        c.icon = QStringLiteral("exclamationmark.triangle.fill");
        c.explanation = tr("The tunnel helper wasn't installed, so the VPN is off. Choose Try Again and give your password "
                           "when asked, or install it in a terminal: %1")
                            .arg(command);
        c.buttons = {button(Action::tryAgain, true), button(Action::installHelper, false)};
        break;
    case Kind::configurationDenied:
        c.icon = QStringLiteral("exclamationmark.triangle.fill");
        c.explanation = tr("Vantle keeps its VPN configuration in its data folder, and couldn't write it there. Check that "
                           "the folder can be written, then choose Try Again.");
        c.buttons = {button(Action::tryAgain, true)};
        break;
    // The explanation stays empty here, so a view has to get the reason from the state. With
    // takesPassword, typing the password becomes the primary action and Try Again moves to second
    // place; without it, Try Again is alone and primary.
    case Kind::failed:
        c.icon = QStringLiteral("exclamationmark.triangle.fill");
        if (takesPassword)
            c.buttons = {button(Action::enterPassword, true), button(Action::tryAgain, false)};
        else
            c.buttons = {button(Action::tryAgain, true)};
        break;
    }
    return c;
}

// These strings are identifiers that views compare, not labels, so they stay untranslated.
// Changing one means changing the views that read it.
QString actionName(Action action)
{
    switch (action) {
    case Action::installHelper:
        return QStringLiteral("installHelper");
    case Action::showFolder:
        return QStringLiteral("showFolder");
    case Action::enterPassword:
        return QStringLiteral("enterPassword");
    case Action::tryAgain:
        break;
    }
    return QStringLiteral("tryAgain");
}

} // namespace ApprovalCard
