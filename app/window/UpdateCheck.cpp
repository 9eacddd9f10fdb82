/*
 * Turns the result of an update check into the text of an alert, or into no alert when an update
 * was found, which tells the caller to open the outcome's links instead.
 */
#include "app/window/UpdateCheck.h"

#include <QCoreApplication>

std::optional<UpdateCheckAlert> UpdateCheckAlert::forOutcome(const UpdateCheckOutcome &outcome, const QString &host,
                                                             const std::optional<QString> &version)
{
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::couldNotCheck:
        return UpdateCheckAlert{
            QCoreApplication::translate("UpdateCheck", "Couldn't Check for Updates"),
            QCoreApplication::translate("UpdateCheck", "Vantle couldn't reach %1. Try again later.").arg(host)};
    // Without a known version the text reads "unknown is the newest version."
    case UpdateCheckOutcome::Kind::upToDate:
        return UpdateCheckAlert{QCoreApplication::translate("UpdateCheck", "Vantle is up to date"),
                                QCoreApplication::translate("UpdateCheck", "%1 is the newest version.")
                                    .arg(version.value_or(QStringLiteral("unknown")))};
    case UpdateCheckOutcome::Kind::update:
        break;
    }
    return std::nullopt;
}
