/*
 * Judges what a browser act would set off, from the request, the page's record of the element and
 * the addresses involved. importantReason gives the first reason that applies, while consequence
 * collects several and picks one wording; its result can be handed to involvesMoney, which also
 * looks at the target address and the labels. refusesTyping looks at the field alone. The verdicts
 * on labels, sites and payment fields come from m_rails, whereas the word lists here are fixed.
 */
#include "browser/ConsequenceRules.h"

#include "browser/GuardRails.h"
#include "browser/SiteKeys.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace {

// A missing key and a value of another type both read as empty text, so a malformed record raises
// no error.
QString textOf(const QJsonObject &record, const QString &key)
{
    const QJsonValue v = record.value(key);
    return v.isString() ? v.toString() : QString();
}

// Only a JSON true counts: the text "true" or the number 1 gives false.
bool isTrue(const QJsonObject &record, const QString &key)
{
    const QJsonValue v = record.value(key);
    return v.isBool() && v.toBool();
}

// The element's visible labels, and for a select the chosen value.
QStringList actLabels(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element)
{
    QStringList labels;
    if (element)
        for (const char *key : {"name", "ariaLabel", "shownValue"})
            if (element->value(QLatin1String(key)).isString())
                labels << element->value(QLatin1String(key)).toString();
    // Choosing an option can itself act, so the chosen value is judged like a label, even when no
    // element is known.
    if (op == QLatin1String("select") && args.value(QStringLiteral("value")).isString())
        labels << args.value(QStringLiteral("value")).toString();
    return labels;
}

// The word must start at a word boundary; `anchoredEnd` asks for one after it too. With it "send"
// does not match "sender"; without it "pay" matches "payment" but still not "repay". The word is
// escaped, so it is matched literally.
bool wordIn(const QString &text, const QString &word, bool anchoredEnd, bool ignoreCase)
{
    const QString pattern = QStringLiteral("\\b") + QRegularExpression::escape(word)
        + (anchoredEnd ? QStringLiteral("\\b") : QString());
    const QRegularExpression re(pattern,
                                ignoreCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    return re.match(text).hasMatch();
}

} // namespace

QString Consequence::reasonName(Reason reason)
{
    switch (reason) {
    case Reason::label:
        return QStringLiteral("label");
    case Reason::paymentField:
        return QStringLiteral("payment_field");
    case Reason::paymentAction:
        return QStringLiteral("payment_action");
    case Reason::sensitiveSite:
        return QStringLiteral("sensitive_site");
    }
    return {};
}

std::optional<QString> ConsequenceRules::importantReason(const QString &op, const std::optional<QUrl> &target,
                                                         const std::optional<QJsonObject> &element, bool submits,
                                                         const std::optional<QString> &pageSite) const
{
    // Without a page site there is nothing for the target's origin to equal, so a target that has
    // one counts as a new site.
    if (op == QLatin1String("navigate") && target && browser::origin(*target) != pageSite)
        return QStringLiteral("a new site");
    // Tested before the element, so that a submitting act is reported even when no element is
    // known.
    if (submits)
        return QStringLiteral("submitting a form");
    if (!element)
        return std::nullopt;
    if (isTrue(*element, QStringLiteral("submits")))
        return QStringLiteral("submitting a form");
    if (isTrue(*element, QStringLiteral("download")))
        return QStringLiteral("a download");
    if (element->value(QStringLiteral("href")).isString()) {
        // Strict parsing rejects a malformed address instead of repairing it. A link that is
        // rejected or empty gives no reason here, and the word check below still runs.
        const QUrl href(element->value(QStringLiteral("href")).toString(), QUrl::StrictMode);
        if (href.isValid() && !href.isEmpty() && browser::origin(href) != pageSite)
            return QStringLiteral("a new site");
    }
    // Lowercased because the words are lowercase and matched with case. A name of "Sign in" and a
    // role of "button" give "sign in button", which matches "sign in".
    const QString text =
        (textOf(*element, QStringLiteral("name")) + QLatin1Char(' ') + textOf(*element, QStringLiteral("role"))).toLower();
    static const QStringList words{"send",    "post",    "publish",  "buy",    "pay",     "order",  "delete",  "remove",
                                   "confirm", "sign in", "sign out", "log in", "log out", "submit", "purchase"};
    for (const QString &word : words)
        if (wordIn(text, word, true, false))
            return QStringLiteral("a button that acts");
    return std::nullopt;
}

std::optional<Consequence> ConsequenceRules::consequence(const QString &op, const QJsonObject &args,
                                                         const std::optional<QJsonObject> &element,
                                                         const std::optional<QUrl> &pageURL) const
{
    if (!element)
        return std::nullopt;
    // Decides whether the form checks below apply. A click submits only if the element says so,
    // typing only if the request asks for it, and a select not at all, so a select is judged by
    // its labels alone.
    bool submitting = false;
    if (op == QLatin1String("click"))
        submitting = isTrue(*element, QStringLiteral("submits"));
    else if (op == QLatin1String("type")) {
        // Typing without submitting has no consequence, whatever the field is called.
        if (!isTrue(args, QStringLiteral("submit")))
            return std::nullopt;
        submitting = true;
    } else if (op != QLatin1String("select"))
        return std::nullopt;

    Consequence found;
    for (const QString &label : actLabels(op, args, element))
        if (m_rails.isConsequentialLabel(label)) {
            found.reasons << Consequence::Reason::label;
            // One match is enough: stopping here keeps the reason from being listed twice when
            // several labels match.
            break;
        }
    if (submitting) {
        // All the form's fields are considered, not just the element acted on, because submitting
        // sends the whole form. A missing or non-array list becomes an empty one and adds no
        // reason.
        for (const QJsonValue &field : element->value(QStringLiteral("formFields")).toArray())
            if (field.isObject() && isPaymentField(field.toObject())) {
                found.reasons << Consequence::Reason::paymentField;
                break;
            }
        if (element->value(QStringLiteral("formAction")).isString()
            && m_rails.isPaymentAction(element->value(QStringLiteral("formAction")).toString()))
            found.reasons << Consequence::Reason::paymentAction;
        if (pageURL && !pageURL->host(QUrl::FullyDecoded).isEmpty() && m_rails.isSensitiveSite(pageURL->host(QUrl::FullyDecoded)))
            found.reasons << Consequence::Reason::sensitiveSite;
    }
    if (found.reasons.isEmpty())
        return std::nullopt;
    using R = Consequence::Reason;
    // All reasons are kept, but `why` names just one, in the order payment field, payment action,
    // label, sensitive site. A click with both label and paymentField therefore reads "a payment
    // form".
    if (found.reasons.contains(R::paymentField))
        found.why = QStringLiteral("a payment form");
    else if (found.reasons.contains(R::paymentAction))
        found.why = QStringLiteral("an order or payment");
    else if (found.reasons.contains(R::label))
        found.why = op == QLatin1String("select") ? QStringLiteral("a choice that acts")
            : op == QLatin1String("type")         ? QStringLiteral("sending a form")
                                                  : QStringLiteral("a button that acts");
    else
        found.why = QStringLiteral("a form on a sensitive site");
    return found;
}

bool ConsequenceRules::involvesMoney(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element,
                                     const std::optional<Consequence> &consequence, const std::optional<QUrl> &target) const
{
    // A label or a sensitive site alone does not mean money; such acts go on to the address and
    // word checks.
    if (consequence
        && (consequence->reasons.contains(Consequence::Reason::paymentField)
            || consequence->reasons.contains(Consequence::Reason::paymentAction)))
        return true;
    if (target && m_rails.isPaymentAction(target->toString(QUrl::FullyEncoded)))
        return true;
    static const QStringList words{"buy",       "purchase",  "pay",    "order",   "checkout",
                                   "check out", "subscribe", "donate", "billing", "invoice"};
    // The end of the word is left open and case is ignored, so "Payment" and "Orders" count as
    // well as "Pay" and "order".
    for (const QString &label : actLabels(op, args, element))
        for (const QString &word : words)
            if (wordIn(label, word, false, true))
                return true;
    return false;
}

bool ConsequenceRules::refusesTyping(const std::optional<QJsonObject> &element) const
{
    if (!element)
        return false;
    if (isTrue(*element, QStringLiteral("secret")) || isTrue(*element, QStringLiteral("noTyping")))
        return true;
    // Reached when neither flag is set. A missing input type or autocomplete is passed on as empty
    // text.
    return m_rails.isRefusedField(textOf(*element, QStringLiteral("inputType")),
                                  textOf(*element, QStringLiteral("autocomplete")));
}

bool ConsequenceRules::isPaymentField(const QJsonObject &field) const
{
    return m_rails.isPaymentField(textOf(field, QStringLiteral("autocomplete")), textOf(field, QStringLiteral("name")),
                                  textOf(field, QStringLiteral("id")));
}
