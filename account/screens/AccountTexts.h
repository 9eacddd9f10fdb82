#pragma once

// The rules and sentences the account page and its sheets share: which sheet a name names, the
// footer under two new-password fields, the wording of a failed account call, a pairing failure
// in the person's words, and the two lines a recovery code is shown in.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The account page's sheets.
enum class AccountSheet { create, signIn, pairThisDevice, addDevice, changePassword, recoveryCode, deleteAccount, unlock };
// The sheet whose name is exactly `raw` ("signIn"); none for any other text.
std::optional<AccountSheet> accountSheetNamed(const QString &raw);
QString accountSheetName(AccountSheet sheet);

class AppModel;

// The account service's domain as the page names it: the host of the address in Settings →
// Account, or "your account service" while none is set. An address on this computer's loopback
// that one of the saved port forwards serves names the server behind it ("the account service on
// Box"), as Set Up leaves it after installing the service there.
QString accountServiceDomain(const AppModel *app = nullptr);

// The footer under a new master password typed twice: the password's problem, else the mismatch
// once the second field holds text, else `information`.
QString newPasswordFooter(const QString &password, const QString &again, const QString &information);
// Both passwords typed, equal and acceptable.
bool newPasswordReady(const QString &password, const QString &again);

// A login the account did not accept, with no further detail (a wrong master password).
bool isRefusedLogin(const std::exception_ptr &error);
// The account service refused with a message that holds `words` (in any letter case).
bool serviceRefusalSays(const std::exception_ptr &error, QLatin1String words);
bool isCancellation(const std::exception_ptr &error);
// `refused` for a refused login, else the failure in the app's words, naming no server.
QString accountFailureText(const std::exception_ptr &error, const QString &refused);
QString accountFailureText(const std::exception_ptr &error);

// Email addresses are sent without the spaces and tabs around them, line breaks and case kept.
QString trimmedEmail(const QString &email);

// A pairing failure for the person: the used-or-expired sentence when the message says so,
// else the message with its first letter capitalised.
QString pairingErrorText(const QString &message);
// Whether a pasted text looks like a pairing link (the check itself decides).
bool looksLikePairingLink(const QString &text);

// The recovery code in two lines of groups (the first takes the extra one), split at dashes and
// spaces; one line when it has one group.
QStringList recoveryCodeLines(const QString &code);
// The code spelt out for a screen reader: its characters other than dashes, one space apart.
QString recoveryCodeSpoken(const QString &code);
// Letters and digits in a typed recovery code (what the account compares).
int recoveryCodeCharacters(const QString &code);

// A date as the account page shows when a code was made: "Dec 19, 2026", in this computer's zone.
QString abbreviatedDate(const QDateTime &when);

// The sign-out question's message, for the SSH keys made on this computer that stay on it.
QString signOutSummary(int keysHere);
