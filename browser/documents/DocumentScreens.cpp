/*
 * Builds the sentences for a document that can't be opened or shown. A refusal is known by a fixed
 * phrase in the problem text, and both the offer to read as administrator and the tidied wording
 * hang on that match.
 */
#include "browser/documents/DocumentScreens.h"

#include "core/LocaleText.h"

#include <QCoreApplication>

namespace DocumentScreens {

namespace {
// Matched with its case, anywhere in the problem.
const QString refusal = QStringLiteral("only an administrator can open ");
}

bool needsAdministrator(const QString &problem)
{
    return problem.contains(refusal);
}

QString problemText(const QString &problem)
{
    if (!needsAdministrator(problem) || problem.isEmpty())
        return problem;
    QString text = problem;
    if (text[0].isLower())
        text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

QString problemTitle(const QString &title)
{
    return QCoreApplication::translate("DocumentScreens", "Couldn't open %1").arg(title);
}

QString cantShowDescription(const QString &title, const DocumentContent &content)
{
    // Both values go into one arg() call, so a title that itself contains "%2" isn't filled in
    // with the size.
    if (content.shown == DocumentContent::Shown::tooLarge)
        return QCoreApplication::translate("DocumentScreens", "%1 is %2, too large to show here.")
            .arg(title, LocaleText::byteCount(qint64(content.size)));
    return QCoreApplication::translate("DocumentScreens", "%1 isn't text, an image or a PDF.").arg(title);
}

} // namespace DocumentScreens
