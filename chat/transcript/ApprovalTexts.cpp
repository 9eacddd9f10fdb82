/*
 * Turns an approval into what the reader sees: its state, its buttons with shortcuts and the text
 * for its outcome. Option kinds starting with "allow" approve and the others refuse, for buttons
 * and outcome alike.
 */
#include "chat/transcript/ApprovalTexts.h"

ApprovalState approvalState(const ApprovalItem &item)
{
    // A chosen option wins when a closing reason is set too.
    if (item.chosenOption())
        return ApprovalState::answered;
    if (item.closedReason)
        return ApprovalState::closed;
    return ApprovalState::open;
}

bool isAllowKind(const QString &kind)
{
    return kind.startsWith(QLatin1String("allow"));
}

QList<ApprovalButton> approvalButtons(const QList<ApprovalOption> &options)
{
    std::optional<qsizetype> primary, refusing;
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (isAllowKind(options[i].kind)) {
            if (!primary)
                primary = i;
        } else if (!refusing) {
            refusing = i;
        }
    }
    QList<ApprovalButton> buttons;
    // Walking backwards reverses the options: allow_once, allow_always, reject gives reject as
    // refusing, allow_always as other, then allow_once as primary.
    for (qsizetype i = options.size() - 1; i >= 0; --i) {
        ApprovalButton button{options[i], ApprovalButton::Role::other, {}};
        // An index left empty equals no position, so without an allowing option no button becomes
        // primary.
        if (i == primary) {
            button.role = ApprovalButton::Role::primary;
            button.shortcut = QStringLiteral("Ctrl+Y");
        } else if (i == refusing) {
            button.role = ApprovalButton::Role::refusing;
            button.shortcut = QStringLiteral("Ctrl+Alt+N");
        }
        buttons.append(button);
    }
    return buttons;
}

QString approvalOutcome(const ApprovalOption &chosen, const std::optional<QString> &answeredByDeviceID,
                        const std::optional<QString> &thisDeviceID)
{
    QString text;
    // Tested before the prefix, which this kind would match too.
    if (chosen.kind == QLatin1String("allow_always"))
        text = QStringLiteral("Approved, and allowed similar actions");
    else if (isAllowKind(chosen.kind))
        text = QStringLiteral("Approved");
    else
        text = QStringLiteral("Declined");
    // A missing id on either side leaves the suffix out.
    if (answeredByDeviceID && thisDeviceID && *answeredByDeviceID == *thisDeviceID)
        text += QStringLiteral(" on this device");
    return text;
}

QString approvalClosedText(const QString &reason)
{
    if (reason == QLatin1String("cancelled"))
        return QStringLiteral("Cancelled");
    return QStringLiteral("Expired: ") + reason;
}

QString approvalSigningCaption()
{
    return QStringLiteral("Signed with this device's approval key, kept in your desktop keyring");
}
