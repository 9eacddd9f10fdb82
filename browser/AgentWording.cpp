/*
 * Builds the English sentences about an agent's acts from the operation's name, its JSON arguments
 * and, when there is one, the page element it aims at. The question, progress and action forms run
 * through the same operations and share targetName and the argument readers, so a new operation
 * needs a branch in each. Arguments of the wrong JSON type are treated as absent. Two further
 * helpers tidy the agent's stated reason and format the countdown of an ask.
 */
#include "browser/AgentWording.h"

#include "browser/BrowserAddress.h"
#include "browser/SiteKeys.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace agent_wording {

namespace {

// A number or other non-text value gives an empty string, not its printed form.
QString argText(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Only a JSON true counts; the text "true" or the number 1 does not.
bool submits(const QJsonObject &args)
{
    const QJsonValue v = args.value(QStringLiteral("submit"));
    return v.isBool() && v.toBool();
}

std::optional<QString> urlText(const QJsonObject &args)
{
    const QJsonValue v = args.value(QStringLiteral("url"));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// Prefers the element's name in curly quotes and falls back to the bare "ref" argument, which may
// be empty.
QString targetName(const QJsonObject &args, const std::optional<QJsonObject> &element)
{
    if (element) {
        const QJsonValue name = element->value(QStringLiteral("name"));
        if (name.isString() && !name.toString().isEmpty())
            return QStringLiteral("“") + name.toString() + QStringLiteral("”");
    }
    return argText(args, "ref");
}

// Tries the host, then the origin, then "this site". FullyEncoded shows an international host in
// its ASCII "xn--" form.
QString driveQuestion(const QString &chatName, const std::optional<QUrl> &url)
{
    QString site;
    if (url && !url->host(QUrl::FullyEncoded).isEmpty())
        site = url->host(QUrl::FullyEncoded);
    else
        site = browser::origin(url).value_or(QStringLiteral("this site"));
    return QStringLiteral("Let ") + chatName + QStringLiteral(" click and type on ") + site + QLatin1Char('?');
}

QString openQuestion(const QString &op, const QString &site, const QString &chatName)
{
    return chatName + (op == QLatin1String("back") ? QStringLiteral(" wants to go back to ") : QStringLiteral(" wants to open "))
        + site;
}

QString approvalQuestion(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element,
                         const QString &chatName)
{
    const QString t = targetName(args, element);
    if (op == QLatin1String("click"))
        return chatName + QStringLiteral(" wants to click ") + t;
    if (op == QLatin1String("type"))
        return chatName + QStringLiteral(" wants to type into ") + t
            + (submits(args) ? QStringLiteral(" and send it") : QString());
    if (op == QLatin1String("select"))
        return chatName + QStringLiteral(" wants to choose ") + argText(args, "value") + QStringLiteral(" in ") + t;
    if (op == QLatin1String("navigate"))
        return chatName + QStringLiteral(" wants to go to ") + urlText(args).value_or(QStringLiteral("another page"));
    if (op == QLatin1String("back"))
        return chatName + QStringLiteral(" wants to go back");
    if (op == QLatin1String("scroll"))
        return chatName + QStringLiteral(" wants to scroll");
    // An operation without a branch is named as it came.
    return chatName + QStringLiteral(" wants to ") + op;
}

// Unlike the other two forms, this one doesn't mention sending, and it shortens the address
// through siteWords.
QString doingWords(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element)
{
    const QString t = targetName(args, element);
    if (op == QLatin1String("click"))
        return QStringLiteral("Clicking ") + t;
    if (op == QLatin1String("type"))
        return QStringLiteral("Typing into ") + t;
    if (op == QLatin1String("select"))
        return QStringLiteral("Choosing ") + argText(args, "value") + QStringLiteral(" in ") + t;
    if (op == QLatin1String("navigate")) {
        const auto url = urlText(args);
        return QStringLiteral("Going to ") + (url ? browser::siteWords(*url, 60) : QStringLiteral("another page"));
    }
    if (op == QLatin1String("back"))
        return QStringLiteral("Going back");
    if (op == QLatin1String("scroll"))
        return QStringLiteral("Scrolling");
    if (op == QLatin1String("wait"))
        return QStringLiteral("Waiting for the page");
    return QStringLiteral("Working");
}

QString actionWords(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element)
{
    const QString t = targetName(args, element);
    if (op == QLatin1String("click"))
        return QStringLiteral("Click ") + t;
    if (op == QLatin1String("type"))
        return QStringLiteral("Type into ") + t + (submits(args) ? QStringLiteral(" and send it") : QString());
    if (op == QLatin1String("select"))
        return QStringLiteral("Choose ") + argText(args, "value") + QStringLiteral(" in ") + t;
    if (op == QLatin1String("navigate"))
        return QStringLiteral("Go to ") + urlText(args).value_or(QStringLiteral("another page"));
    if (op == QLatin1String("back"))
        return QStringLiteral("Go back");
    if (op == QLatin1String("scroll"))
        return QStringLiteral("Scroll");
    if (op == QLatin1String("wait"))
        return QStringLiteral("Wait for the page");
    // Upper-cases only the first letter: "hover" becomes "Hover". An empty operation stays empty.
    return op.isEmpty() ? op : op.left(1).toUpper() + op.mid(1);
}

QString cleanWhy(const std::optional<QString> &why)
{
    if (!why)
        return {};
    // "\r\n" comes first among the alternatives so that the pair becomes one blank, not two.
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|[\r\n\u2028\u2029\u0085]"));
    const QString text = why->split(lineEnds).join(QLatin1Char(' ')).trimmed();
    // The cut leaves room for the ellipsis: 301 characters become 299 plus "…", 300 in all.
    if (text.size() > 300)
        return text.left(299) + QStringLiteral("…");
    return text;
}

QString askTimeLeft(Date asked, Date now)
{
    // An ask lasts 300 seconds; once they have passed, the text stays at "0:00 left".
    const double remaining = std::max(0.0, 300.0 - now.secondsSince(asked));
    // Rounds up, so 0:00 shows only when the time is over: 12.4 seconds in, 287.6 remain, giving
    // 288 and "4:48 left". The tiny subtraction keeps floating-point noise just above a whole
    // second from adding one more.
    const auto n = static_cast<long long>(std::ceil(remaining - 1e-9));
    return QStringLiteral("%1:%2 left").arg(n / 60).arg(n % 60, 2, 10, QLatin1Char('0'));
}

} // namespace agent_wording
