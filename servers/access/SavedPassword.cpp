#include "servers/access/SavedPassword.h"

#include "core/Json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString passwordText(const char *text)
{
    return QCoreApplication::translate("SavedPasswordProblem", text);
}

const char *const couldNotRead = "Vantle couldn't read the saved password on this computer";
} // namespace

SavedPassword SavedPassword::fromJson(const QByteArray &data)
{
    const QJsonObject o = json::read<QJsonObject>(json::parse(data), "saved password");
    const QString ssh = json::optional<QString>(o, "ssh").value_or(QString());
    const QString sudo = json::optional<QString>(o, "sudo").value_or(QString());
    if (ssh.isEmpty() && sudo.isEmpty())
        json::fail(QStringLiteral("Neither ssh nor sudo"));
    return SavedPassword{ssh, sudo.isEmpty() ? ssh : sudo};
}

QByteArray SavedPassword::toJson() const
{
    QJsonObject o;
    if (!ssh.isEmpty())
        o.insert(QStringLiteral("ssh"), ssh);
    o.insert(QStringLiteral("sudo"), sudo);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

SavedPasswordProblem::SavedPasswordProblem(Case problem, QString detail, QString message)
    : UserError(std::move(message)), m_case(problem), m_detail(std::move(detail))
{}

SavedPasswordProblem SavedPasswordProblem::unreadable(const QString &detail)
{
    return SavedPasswordProblem(Case::unreadable, detail, passwordText(couldNotRead) + QStringLiteral(": ") + detail);
}

SavedPasswordProblem SavedPasswordProblem::missing()
{
    return SavedPasswordProblem(Case::missing, {},
                                passwordText(couldNotRead)
                                    + passwordText(": it's no longer in the keyring. Forget it and save it again."));
}

SavedPasswordProblem SavedPasswordProblem::unknownForm()
{
    return SavedPasswordProblem(
        Case::unknownForm, {},
        passwordText(couldNotRead)
            + passwordText(": it was saved in a form this version can't read. Forget it and save it again."));
}
