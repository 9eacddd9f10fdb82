/*
 * Stateless helpers that judge the typed details, turn them into the values used, and word the
 * host key and authorized-keys texts. canContinue and portForConnecting both read the port through
 * parsePort, so they agree on what a number is, but the first refuses what the second replaces
 * with 22. The address and user are tested as typed, not as trimmed, so whoever uses them has to
 * trim them separately.
 */
#include "servers/screens/setup/AddServerRules.h"

#include "core/ssh/SshTypes.h"

#include <QCoreApplication>

#include <algorithm>

namespace AddServerRules {
namespace {
QString addServerRulesText(const char *text)
{
    return QCoreApplication::translate("AddServerView", text);
}

// Narrower than QChar::isSpace, which also takes line feeds: here a line feed ends the trimming
// and stays in the text.
bool isSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Something besides spaces and tabs, and no line break or other control character, which no
// address or user name holds.
bool usable(const QString &text)
{
    // A tab belongs to Other_Control too, so it has to be exempted by name. The scan covers the
    // untrimmed text: "host" with a line feed after it is refused, with a tab after it accepted.
    const auto breaks = [](QChar c) {
        return c != QLatin1Char('\t')
            && (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph);
    };
    return !trimSpaces(text).isEmpty() && std::none_of(text.cbegin(), text.cend(), breaks);
}
} // namespace

QString trimSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

std::optional<quint16> parsePort(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Both empty text and a lone sign end here.
    if (i == text.size())
        return std::nullopt;
    quint32 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint32(c.unicode() - '0');
        // Checked after each digit, so value is at most 65535 before the next one and at most
        // 655359 after it, which cannot overflow 32 bits.
        if (value > 65535)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return quint16(value);
}

quint16 portForConnecting(const QString &text)
{
    const auto port = parsePort(text);
    return port && *port != 0 ? *port : quint16(22);
}

bool canContinue(const QString &host, const QString &port, const QString &user)
{
    const auto number = parsePort(port);
    return usable(host) && usable(user) && number && *number != 0;
}

QString serverName(const QString &name, const QString &host)
{
    return name.isEmpty() ? trimSpaces(host) : name;
}

QString hostKeyFile(const QString &keyType)
{
    // Matched as a substring, since the type carries more than the algorithm:
    // "ecdsa-sha2-nistp256" gives the ECDSA file. An empty or unknown type falls through to RSA.
    if (keyType.contains(QLatin1String("ed25519")))
        return QStringLiteral("/etc/ssh/ssh_host_ed25519_key.pub");
    if (keyType.contains(QLatin1String("ecdsa")))
        return QStringLiteral("/etc/ssh/ssh_host_ecdsa_key.pub");
    return QStringLiteral("/etc/ssh/ssh_host_rsa_key.pub");
}

QString checkCommand(const QString &keyType)
{
    return QStringLiteral("ssh-keygen -lf ") + hostKeyFile(keyType);
}

QStringList fingerprintHalves(const QString &fingerprint)
{
    // Rounds up: 5 characters split into 3 and 2. Empty text still gives two entries, both empty.
    const qsizetype split = (fingerprint.size() + 1) / 2;
    return {fingerprint.left(split), fingerprint.mid(split)};
}

QString keyChangeLine(const QString &keyName, const AuthorizedKeyChange &change)
{
    // Any other status is worded as an addition, and only that wording mentions a backup.
    if (change.status == QLatin1String("already_present"))
        return keyName + addServerRulesText(" was already in ") + change.file;
    QString line = addServerRulesText("Added ") + keyName + addServerRulesText(" to ") + change.file;
    if (change.backup)
        line += addServerRulesText(" (backup: ") + *change.backup + QLatin1Char(')');
    return line;
}
} // namespace AddServerRules
