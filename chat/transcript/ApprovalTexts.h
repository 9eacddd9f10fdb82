#pragma once

#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of an approval card: its state, which answers are the approving and the refusing one,
// the order and keys of its buttons, the words of its outcome, and the caption of a signed answer.

enum class ApprovalState { open, answered, closed };
// Answered when the chosen option is one of the request's; else closed when the daemon gave a
// reason; else open (also when the chosen id names no option).
ApprovalState approvalState(const ApprovalItem &item);

// An option whose kind begins with "allow" (case-sensitive) approves.
bool isAllowKind(const QString &kind);

// One answer button, in the order they stand from left to right.
struct ApprovalButton {
    enum class Role { primary, refusing, other };

    ApprovalOption option;
    Role role = Role::other;
    // The portable key sequence: "Ctrl+Y" for the primary option, "Ctrl+Alt+N" for the refusing
    // one (Command on a Mac); empty for the others. The tooltip is the name and these keys.
    QString shortcut;

    bool operator==(const ApprovalButton &) const = default;
};
// The buttons in reverse order of the options, so the first option stands rightmost. The primary
// option is the first approving one, the refusing option the first that does not approve.
QList<ApprovalButton> approvalButtons(const QList<ApprovalOption> &options);

// "Approved, and allowed similar actions" for "allow_always", "Approved" for any other approving
// kind, "Declined" otherwise; " on this device" when this device's approval key gave the answer.
QString approvalOutcome(const ApprovalOption &chosen, const std::optional<QString> &answeredByDeviceID,
                        const std::optional<QString> &thisDeviceID);
// "Cancelled" for the reason "cancelled", else "Expired: " and the reason.
QString approvalClosedText(const QString &reason);

// The caption of a request whose answer is signed: what the app really does with the answer.
QString approvalSigningCaption();
