/*
 * Judges hosts, form fields, form addresses and labels by fixed lists and patterns, without any
 * state that changes between calls. Hosts are lowered first and then compared with whole domains,
 * while fields and labels are matched regardless of case. Payment detection and typing refusal are
 * separate tests that overlap on card hints, so a change to one does not carry over to the other.
 */
#include "browser/GuardRails.h"

#include <QUrl>

#include <QRegularExpression>
#include <QStringList>

namespace {

bool hostIsOrUnder(const QString &host, const QStringList &domains)
{
    for (const QString &domain : domains)
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    return false;
}

// Tests each label by itself, so the pattern's anchors mean the ends of a label, not of the host.
// A host of one label has nothing to test.
bool anyLabelMatches(const QString &host, const QRegularExpression &pattern)
{
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The last label is the top-level domain: "bank" as a TLD names no bank of its own.
    for (qsizetype i = 0; i + 1 < labels.size(); ++i)
        if (pattern.match(labels.at(i)).hasMatch())
            return true;
    return false;
}

} // namespace

bool StandardGuardRails::isSensitiveSite(const QString &host) const
{
    const QString h = host.trimmed().toLower();
    if (h.isEmpty())
        return false;
    // Password managers, sign-in services and webmail by name.
    static const QStringList known{QStringLiteral("1password.com"),      QStringLiteral("bitwarden.com"),
                                   QStringLiteral("lastpass.com"),       QStringLiteral("dashlane.com"),
                                   QStringLiteral("keepersecurity.com"), QStringLiteral("nordpass.com"),
                                   QStringLiteral("proton.me"),          QStringLiteral("protonmail.com"),
                                   QStringLiteral("gmail.com"),          QStringLiteral("outlook.com"),
                                   QStringLiteral("outlook.live.com"),   QStringLiteral("outlook.office.com"),
                                   QStringLiteral("live.com"),           QStringLiteral("hotmail.com"),
                                   QStringLiteral("icloud.com"),         QStringLiteral("fastmail.com"),
                                   QStringLiteral("tutanota.com"),       QStringLiteral("accounts.google.com"),
                                   QStringLiteral("mail.google.com"),    QStringLiteral("login.microsoftonline.com"),
                                   QStringLiteral("paypal.com"),         QStringLiteral("wise.com"),
                                   QStringLiteral("bankofamerica.com"),  QStringLiteral("revolut.com"),
                                   QStringLiteral("coinbase.com")};
    if (hostIsOrUnder(h, known))
        return true;
    // Banks, webmail hosts and vaults by the words in their names.
    static const QRegularExpression words(
        QStringLiteral("(^|[-])(bank|banking|onlinebanking|ebanking|netbank|webmail|mail|vault|passwords?|"
                       "sparkasse|volksbank|credit-?union)([-]|$)|bank$"));
    // The listed words must fill a label or be set off by hyphens: "my-vault" matches, "vaulted"
    // doesn't. The last alternative is looser and takes any label ending in "bank", such as
    // "mybank".
    return anyLabelMatches(h, words);
}

bool StandardGuardRails::isPaymentField(const QString &autocomplete, const QString &name, const QString &id) const
{
    // The attribute may hold several tokens, as in "billing cc-number", so each one is tested
    // rather than the whole text.
    const QStringList hints = autocomplete.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &hint : hints)
        if (hint.startsWith(QLatin1String("cc-")) || hint == QLatin1String("transaction-amount"))
            return true;
    // One optional character between the words lets "cardnumber", "card-number" and "card_number"
    // all match. Short forms such as "pan" must be the entire name, or "company" would match.
    static const QRegularExpression card(
        QStringLiteral("card.?(number|num|no|holder|code|cvc|cvv|expir|exp)|cc.?(num|number|exp|cvc|cvv|csc)|"
                       "^(cvc|cvv|cvv2|csc|cardnumber|pan)$|security.?code|expiry|iban|routing.?number|account.?number"),
        QRegularExpression::CaseInsensitiveOption);
    return card.match(name).hasMatch() || card.match(id).hasMatch();
}

bool StandardGuardRails::isPaymentAction(const QString &action) const
{
    const QUrl url(action);
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    static const QStringList processors{QStringLiteral("paypal.com"),           QStringLiteral("stripe.com"),
                                        QStringLiteral("checkout.com"),         QStringLiteral("adyen.com"),
                                        QStringLiteral("klarna.com"),           QStringLiteral("pay.google.com"),
                                        QStringLiteral("braintreegateway.com"), QStringLiteral("squareup.com")};
    if (!host.isEmpty() && hostIsOrUnder(host, processors))
        return true;
    static const QRegularExpression paths(
        QStringLiteral("(^|[/_.-])(checkout|payment|payments|pay|purchase|billing|place-?order|buy|donate|subscribe)"
                       "([/_.?-]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // For an absolute address only path and query are searched, so a word in the host doesn't
    // count here. A relative action such as "/checkout" has no scheme and is searched as written.
    // The delimiters around the words keep "/payroll" from matching "pay".
    const QString where = url.isValid() && !url.scheme().isEmpty() ? url.path() + QLatin1Char('?') + url.query() : action;
    return paths.match(where).hasMatch();
}

bool StandardGuardRails::isRefusedField(const QString &inputType, const QString &autocomplete) const
{
    if (inputType.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
        return true;
    // Card hints are refused by the same prefix as in isPaymentField, but neither name nor id is
    // consulted, and "transaction-amount" is a payment hint that doesn't bar typing.
    const QStringList hints = autocomplete.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &hint : hints)
        if (hint == QLatin1String("current-password") || hint == QLatin1String("new-password")
            || hint == QLatin1String("one-time-code") || hint.startsWith(QLatin1String("cc-")))
            return true;
    return false;
}

bool StandardGuardRails::isConsequentialLabel(const QString &name) const
{
    // Word boundaries let "Pay $20" and "Delete file" match while "Payment" and "Deleted" don't.
    static const QRegularExpression acts(
        QStringLiteral("\\b(pay|pay now|buy|buy now|purchase|place (your )?order|order now|complete (the )?order|"
                       "checkout|check out|subscribe|donate|transfer|send money|delete|remove|erase|destroy|"
                       "close (my |the )?account|cancel (my |the )?(subscription|account|order)|unsubscribe|"
                       "confirm|publish|post|send|submit|sign out|log out|merge|deploy|approve)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return acts.match(name).hasMatch();
}

QString StandardGuardRails::typingRefusedMessage() const
{
    return QStringLiteral("This field takes a password, a code or payment details, which the agent never types. "
                          "Ask the person to fill it in themselves.");
}

const GuardRails &StandardGuardRails::shared()
{
    // Built on the first call and kept until the program ends, so a ConsequenceRules, which stores
    // a reference and no copy, can hold on to it.
    static const StandardGuardRails rails;
    return rails;
}
