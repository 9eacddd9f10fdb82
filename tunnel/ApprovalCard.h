#pragma once

// What the approval card says and offers for a state of getting the VPN allowed: its icon (a
// spinner while the installation starts), the explanation, whether the numbered steps show, the
// waiting line, and its buttons in order with the one that is primary.

#include "tunnel/MacVPNApproval.h"

#include <QList>
#include <QString>

namespace ApprovalCard {

enum class Action { installHelper, tryAgain, showFolder, enterPassword };

struct Button {
    Action action = Action::tryAgain;
    QString text;
    bool primary = false;
    bool operator==(const Button &) const = default;
};

struct Content {
    // A symbol name, or empty for the spinner.
    QString icon;
    QString explanation;
    // The explanation in the secondary style (the others are in the caption's own colour).
    bool quietExplanation = false;
    bool steps = false;
    // "Waiting for you to allow it…" with a spinner beside the buttons.
    bool waiting = false;
    QList<Button> buttons;
};

// `command` is the one that installs the helper by hand; `takesPassword`: only sudo can install
// it, with the password the person types in the app (a failure then offers to type it).
Content of(const MacVPNApproval::State &state, const QString &command, bool takesPassword = false);

// The action's name as views read it ("installHelper", "tryAgain", "showFolder", "enterPassword").
QString actionName(Action action);

} // namespace ApprovalCard
