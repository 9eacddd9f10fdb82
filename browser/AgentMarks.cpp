/*
 * Two lookups from plain words to display data: acts go through a hash, outcomes through a chain
 * of exact comparisons. Neither fails on an unknown word; each has a fallback.
 */
#include "browser/AgentMarks.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace agent_marks {

QString opSymbol(const QString &op)
{
    // Built on the first call and shared by later ones.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("click"), QStringLiteral("cursorarrow.click")},
        {QStringLiteral("type"), QStringLiteral("keyboard")},
        {QStringLiteral("select"), QStringLiteral("list.bullet")},
        {QStringLiteral("navigate"), QStringLiteral("arrow.up.right.square")},
        {QStringLiteral("show"), QStringLiteral("arrow.up.right.square")},
        {QStringLiteral("back"), QStringLiteral("chevron.backward")},
        {QStringLiteral("scroll"), QStringLiteral("arrow.up.and.down")},
        {QStringLiteral("wait"), QStringLiteral("hourglass")},
        {QStringLiteral("read"), QStringLiteral("doc.text.magnifyingglass")},
        {QStringLiteral("screenshot"), QStringLiteral("camera.viewfinder")},
        {QStringLiteral("stop"), QStringLiteral("stop.circle")},
        {QStringLiteral("ask"), QStringLiteral("hand.raised")},
    };
    return symbols.value(op, QStringLiteral("hand.point.up.left"));
}

// Matching is exact and in lower case, so "Done" misses the first test and ends in the fallback
// with the grey look of an unknown outcome.
Outcome outcome(const QString &outcome)
{
    // Fixes the translation context to "AgentLog", so translations of these labels must be filed
    // under that name.
    const auto tr = [](const char *text) { return QCoreApplication::translate("AgentLog", text); };
    if (outcome == QLatin1String("done"))
        return {tr("Done"), QStringLiteral("checkmark.circle.fill"), QStringLiteral("green")};
    if (outcome == QLatin1String("allowed"))
        return {tr("Allowed"), QStringLiteral("checkmark.circle.fill"), QStringLiteral("green")};
    if (outcome == QLatin1String("not allowed"))
        return {tr("Not Allowed"), QStringLiteral("hand.raised.fill"), QStringLiteral("orange")};
    if (outcome == QLatin1String("stopped"))
        return {tr("Stopped"), QStringLiteral("stop.circle.fill"), QStringLiteral("red")};
    if (outcome == QLatin1String("failed"))
        return {tr("Failed"), QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("yellow")};
    // "timed out" becomes "Timed Out", untranslated. Empty pieces from doubled blanks are left as
    // they are, so the spacing survives the join, and an empty outcome gives an empty text.
    QStringList words = outcome.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return {words.join(QLatin1Char(' ')), QStringLiteral("circle"), QStringLiteral("secondary")};
}

} // namespace agent_marks
