/*
 * Serves one static table of permission modes, from which titles, tooltips and rows are all read.
 * Choosing is decided here as a plain outcome without side effects, which the caller then carries
 * out.
 */
#include "chat/controls/PermissionChoices.h"

#include <QCoreApplication>

const QList<PermissionChoices::Mode> &PermissionChoices::modes()
{
    static const QList<Mode> all{
        {Permissions::ask, QStringLiteral("ask"), QStringLiteral("Ask"), QStringLiteral("hand.raised"),
         QStringLiteral("Asks before changing files or running commands.")},
        {Permissions::autoMode, QStringLiteral("auto"), QStringLiteral("Auto"), QStringLiteral("wand.and.stars"),
         QStringLiteral("The agent decides what's safe, and asks about the rest.")},
        {Permissions::full, QStringLiteral("full"), QStringLiteral("Full access"), QStringLiteral("exclamationmark.shield"),
         QStringLiteral("Never asks.")},
    };
    return all;
}

const PermissionChoices::Mode &PermissionChoices::mode(Permissions mode)
{
    for (const Mode &m : modes()) {
        if (m.mode == mode)
            return m;
    }
    // A value outside the table falls back to the first entry, so the returned reference points
    // into the static list in every case.
    return modes().first();
}

QString PermissionChoices::tooltip(Permissions current)
{
    return QCoreApplication::translate("PermissionsControl", "Permissions: %1").arg(mode(current).description);
}

PermissionChoices::Outcome PermissionChoices::choose(Permissions current, Permissions chosen)
{
    // Tested before the comparison with current: full to full still yields confirmFullAccess,
    // while ask to auto yields send.
    if (chosen == Permissions::full)
        return Outcome::confirmFullAccess;
    return chosen == current ? Outcome::nothing : Outcome::send;
}
