/*
 * Turns typed passwords, pairing texts, recovery codes and caught failures into the answers and
 * sentences the account sheets use. The functions store nothing: beyond their arguments they read
 * the configured service address, the saved forwards and the local time zone. Failure checks
 * rethrow the stored exception to learn its type, and the wording functions build on them. A
 * form's footer and its ready check ask the same password rule, so they agree.
 */
#include "account/screens/AccountTexts.h"

#include "app/model/AppModel.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"

#include "core/AppEnvironment.h"
#include "core/Errors.h"
#include "core/sync/MasterPassword.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QUrl>

namespace {
// Free functions have no QObject class to supply a translation context, so the context is fixed
// here.
QString tr(const char *text)
{
    return QCoreApplication::translate("AccountTexts", text);
}

struct SheetName {
    AccountSheet sheet;
    const char *name;
};
// Read in both directions below. A sheet without a row here has an empty name and cannot be found
// by name.
constexpr SheetName sheetNames[] = {
    {AccountSheet::create, "create"},
    {AccountSheet::signIn, "signIn"},
    {AccountSheet::pairThisDevice, "pairThisDevice"},
    {AccountSheet::addDevice, "addDevice"},
    {AccountSheet::changePassword, "changePassword"},
    {AccountSheet::recoveryCode, "recoveryCode"},
    {AccountSheet::deleteAccount, "deleteAccount"},
    {AccountSheet::unlock, "unlock"},
};
} // namespace

std::optional<AccountSheet> accountSheetNamed(const QString &raw)
{
    for (const SheetName &entry : sheetNames)
        if (raw == QLatin1String(entry.name))
            return entry.sheet;
    return std::nullopt;
}

QString accountSheetName(AccountSheet sheet)
{
    for (const SheetName &entry : sheetNames)
        if (entry.sheet == sheet)
            return QLatin1String(entry.name);
    return {};
}

QString accountServiceDomain(const AppModel *app)
{
    const QUrl address(AppEnvironment::accountServiceAddress().trimmed());
    // The host leaves out scheme, port and path. Text that parses to no host, such as an empty
    // setting, gets the generic wording.
    const QString host = address.host();
    if (host.isEmpty())
        return tr("your account service");
    // A host name gives a null address, which is not loopback, so "localhost" is compared
    // separately.
    const QHostAddress ip(host);
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || ip.isLoopback();
    // Without an explicit port, port() is -1 and no forward can match.
    if (app && loopback && address.port() > 0) {
        for (const SavedForward &forward : app->forwards().forwards()) {
            if (forward.kind != SavedForward::Kind::local || forward.listenPort != address.port())
                continue;
            // A forward whose server is no longer in the store is passed over, and the search goes
            // on.
            if (const auto server = app->store().server(forward.serverID))
                return tr("the account service on %1").arg(server->name);
        }
    }
    return host;
}

QString newPasswordFooter(const QString &password, const QString &again, const QString &information)
{
    // An empty first field is not reported as a problem. If text stands only in the second field,
    // the mismatch below is shown.
    if (!password.isEmpty())
        if (const auto problem = masterPasswordProblem(password))
            return *problem;
    if (!again.isEmpty() && again != password)
        return tr("The two passwords don't match.");
    return information;
}

bool newPasswordReady(const QString &password, const QString &again)
{
    // Two empty fields are equal, so emptiness is tested on its own.
    return !password.isEmpty() && !masterPasswordProblem(password) && password == again;
}

bool isRefusedLogin(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception, here and in the checks below: rethrowing a null one
        // is undefined.
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::authenticationFailed;
    } catch (...) {
        return false;
    }
}

bool serviceRefusalSays(const std::exception_ptr &error, QLatin1String words)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        // Other kinds, a refused login included, give false even when their text holds the words.
        return e.kind() == CoreError::Kind::failed && e.text().contains(words, Qt::CaseInsensitive);
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString accountFailureText(const std::exception_ptr &error, const QString &refused)
{
    // Tested first, so the caller's sentence replaces the general description for a refused login.
    if (isRefusedLogin(error))
        return refused;
    return describeConnectionError(error);
}

QString accountFailureText(const std::exception_ptr &error)
{
    return describeConnectionError(error);
}

QString trimmedEmail(const QString &email)
{
    qsizetype start = 0;
    qsizetype end = email.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(email.at(start)))
        ++start;
    while (end > start && blank(email.at(end - 1)))
        --end;
    return email.mid(start, end - start);
}

QString pairingErrorText(const QString &message)
{
    const QString folded = message.toLower();
    if (folded.contains(QLatin1String("used")) || folded.contains(QLatin1String("expired")))
        return tr("That code was already used or has expired. Show a new code on the other device, then scan it.");
    if (message.isEmpty())
        return message;
    return message.left(1).toUpper() + message.mid(1);
}

bool looksLikePairingLink(const QString &text)
{
    // Matches anywhere in the text but with exact case, so words around a link do not matter here.
    return text.contains(QLatin1String("vantle://pair/")) || text.contains(QLatin1String("dornalt://pair/"));
}

QStringList recoveryCodeLines(const QString &code)
{
    QStringList groups;
    for (const QString &dashed : code.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        groups += dashed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty code, or one of separators only, still gives one empty line.
    if (groups.isEmpty())
        return {QString()};
    // Rounds up: five groups give (5 + 1) / 2 = 3, so three on the first line and two on the
    // second.
    const qsizetype first = (groups.size() + 1) / 2;
    QStringList lines{groups.mid(0, first).join(QLatin1Char('-'))};
    if (groups.size() >= 2)
        lines << groups.mid(first).join(QLatin1Char('-'));
    return lines;
}

QString recoveryCodeSpoken(const QString &code)
{
    QStringList characters;
    for (const QChar c : code)
        if (c != QLatin1Char('-'))
            characters << QString(c);
    return characters.join(QLatin1Char(' '));
}

int recoveryCodeCharacters(const QString &code)
{
    int count = 0;
    // Counted by code point, so a character stored as a surrogate pair counts once. "AB1-C2" gives
    // 5.
    for (const char32_t c : code.toUcs4())
        if (QChar::isLetterOrNumber(c))
            ++count;
    return count;
}

QString signOutSummary(int keysHere)
{
    QString text = tr("Its servers, API keys and passwords are removed from this computer. They stay safe in your "
                      "account, and come back when you sign in.");
    // Each added sentence starts with its own space. Zero keys adds nothing.
    if (keysHere == 1)
        text += tr(" 1 SSH key made on this computer stays on it.");
    else if (keysHere >= 2)
        text += tr(" %1 SSH keys made on this computer stay on it.").arg(keysHere);
    return text;
}

QString abbreviatedDate(const QDateTime &when)
{
    // Converted to local time before the date is taken: 23:30 UTC on Dec 19 reads Dec 20 one hour
    // east. The C locale keeps month names English whatever the system language.
    return QLocale::c().toString(when.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}
