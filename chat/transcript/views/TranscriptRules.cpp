/*
 * Gives the transcript's QML its small calculations and conversions, most of them without any
 * state of their own. Find marks cross into QML as a map made by marksValue(), and marks() turns
 * that map back before the find functions use it. Output boxes, counts and link checks are handed
 * to shared helpers, while the marked-up text and the band of a live reply are worked out here.
 */
#include "chat/transcript/views/TranscriptRules.h"

#include "chat/reply/MarkdownViewRules.h"
#include "chat/transcript/LinkOpening.h"
#include "chat/transcript/OutputBox.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/LocaleText.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <cmath>

TranscriptRules::TranscriptRules(QObject *parent) : QObject(parent)
{
    // The signal comes for every setting, so the key is compared to keep other settings from
    // making the replies evaluate again.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("replies.textKit"))
            Q_EMIT nativeRepliesChanged();
    });
}

bool TranscriptRules::nativeReplies() const
{
    return MarkdownViewRules::nativeReplies(Defaults::shared());
}

QVariant TranscriptRules::marksValue(const std::optional<FindMarks> &marks)
{
    if (!marks)
        return {};
    return QVariantMap{{QStringLiteral("query"), marks->query},
                       {QStringLiteral("currentLeaf"), marks->currentLeaf ? QVariant(*marks->currentLeaf) : QVariant()},
                       {QStringLiteral("currentOrdinal"), marks->currentOrdinal}};
}

std::optional<FindMarks> TranscriptRules::marks(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    if (map.isEmpty())
        return std::nullopt;
    FindMarks marks;
    marks.query = map.value(QStringLiteral("query")).toString();
    const QVariant leaf = map.value(QStringLiteral("currentLeaf"));
    // A null from QML can arrive as a valid variant that holds null, so both are checked;
    // otherwise a missing leaf would turn into an empty text.
    if (leaf.isValid() && !leaf.isNull())
        marks.currentLeaf = leaf.toString();
    marks.currentOrdinal = map.value(QStringLiteral("currentOrdinal")).toInt();
    return marks;
}

bool TranscriptRules::matchIn(const QVariant &marks, const QString &leaf) const
{
    return currentMatchIn(TranscriptRules::marks(marks), leaf);
}

bool TranscriptRules::hasMatches(const QString &text, const QVariant &marks) const
{
    return !findRanges(text, QString(), TranscriptRules::marks(marks)).isEmpty();
}

// Walks the ranges in text order, with `at` standing behind the last piece written. For "a<b" with
// a match at 1 of length 1, it writes "a", then a span holding "&lt;", then "b". Pieces are
// escaped only after cutting, because the ranges count characters of the unescaped text.
QString TranscriptRules::highlightedHtml(const QString &text, const QVariant &marks, const QString &leaf, const QColor &match,
                                         const QColor &current) const
{
    const auto ranges = findRanges(text, leaf, TranscriptRules::marks(marks));
    QString html;
    qsizetype at = 0;
    // Escaping comes before the line breaks are put in, or the <br> tags would be escaped too.
    const auto plain = [](QStringView piece) { return piece.toString().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    for (const FindRange &range : ranges) {
        html += plain(QStringView(text).mid(at, range.start - at));
        const QColor background = range.current ? current : match;
        html += QStringLiteral("<span style=\"background-color:rgba(%1,%2,%3,%4);%5\">")
                    .arg(background.red())
                    .arg(background.green())
                    .arg(background.blue())
                    .arg(background.alpha())
                    .arg(range.current ? QStringLiteral("color:#000000;") : QString());
        html += plain(QStringView(text).mid(range.start, range.length));
        html += QStringLiteral("</span>");
        at = range.start + range.length;
    }
    html += plain(QStringView(text).mid(at));
    return html;
}

QString TranscriptRules::byteCount(double bytes) const
{
    return LocaleText::byteCount(qint64(bytes));
}

QString TranscriptRules::groupedNumber(double value) const
{
    return LocaleText::groupedNumber(qint64(value));
}

QVariantMap TranscriptRules::outputClip(const QString &text) const
{
    const ClippedText clip = ClipBudgets::output.clip(text);
    // The line count is that of the shown part: 500 lines in all with 300 hidden give 200.
    return {{QStringLiteral("shown"), clip.shown}, {QStringLiteral("lines"), clip.totalLines - clip.hiddenLines}};
}

double TranscriptRules::outputBoxHeight(int shownLines, int visibleLines, double lineHeight) const
{
    return OutputBox::height(shownLines, visibleLines, lineHeight);
}

bool TranscriptRules::outputAtEnd(double visibleBottom, double textHeight, double lineHeight) const
{
    return OutputBox::atEnd(visibleBottom, textHeight, lineHeight);
}

namespace {

double bandStep(double viewHeight)
{
    // At least 1, so a view that has no height yet does not lead to a division by zero.
    return std::max(1.0, viewHeight / 2);
}

} // namespace

// With a view of 800 the step is 400. A reply whose top is at -1000 gets (1000 - 800) / 400 = 0.5,
// rounded down to a top of 0; its bottom is (1000 + 1600) / 400 = 6.5, rounded up to 2800.
// Scrolled on to -1100 both stay the same, and at -1200 the top moves to 400.
double TranscriptRules::liveBandTop(double topInView, double viewHeight) const
{
    const double step = bandStep(viewHeight);
    return std::floor((-topInView - viewHeight) / step) * step;
}

double TranscriptRules::liveBandBottom(double topInView, double viewHeight) const
{
    const double step = bandStep(viewHeight);
    return std::ceil((-topInView + 2 * viewHeight) / step) * step;
}

bool TranscriptRules::openLink(const QString &text) const
{
    const QUrl url(text);
    if (!url.isValid() || linkOpening(url) != LinkOpening::open) {
        // The log line leaves out the link itself.
        qCInfo(lcUi, "a link from a reply was not opened: it needs the link prompt");
        return false;
    }
    // False can therefore also mean that the system did not take the link.
    return QDesktopServices::openUrl(url);
}
