#include "core/sync/MasterPassword.h"

#include <QCoreApplication>

std::optional<QString> masterPasswordProblem(const QString &password)
{
    // Characters as a person counts them: a letter outside the basic plane is one, not two.
    if (password.toUcs4().size() < masterPasswordMinimum)
        return QCoreApplication::translate("MasterPassword", "Use at least %1 characters.").arg(masterPasswordMinimum);
    return std::nullopt;
}
