/*
 * Turns pane and transfer state into the words, symbol names and tint names that are shown, along
 * with two small rules: how many columns fit a width and what a header click does to the sort. The
 * functions keep no state; each result follows from the arguments and the current language and
 * locale. Texts for a transfer are chosen by its state, so a new state needs a case in each of
 * those switches.
 */
#include "files/views/PaneWords.h"

#include "core/LocaleText.h"
#include "core/ssh/RemoteNames.h"
#include "files/FileWords.h"
#include "files/Transfer.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
// These are free functions without a tr() of their own, so all their texts are looked up under the
// one context "PaneWords". Changing that name would lose the existing translations.
QString paneTr(const char *text)
{
    return QCoreApplication::translate("PaneWords", text);
}

// Capped before the cast: a count above the largest qint64 would otherwise turn negative.
QString bytesText(quint64 bytes)
{
    return LocaleText::byteCount(qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))));
}
} // namespace

// The limits belong to the wider layout: 560 gives four columns, 559 three, 430 still three and
// 429 two. Name and size are never dropped.
int pane_words::columnCount(double width)
{
    if (width >= 560)
        return 4;
    if (width >= 430)
        return 3;
    return 2;
}

// Repeated clicks on one column go from ascending to descending to no sort, which is the listing
// order, and then start over. A click on another column starts ascending at once.
std::optional<FileSort> pane_words::sortAfterClick(const std::optional<FileSort> &current, FileSort::Column column)
{
    if (current && current->column == column)
        return current->ascending ? std::optional<FileSort>(FileSort{column, false}) : std::nullopt;
    return FileSort{column, true};
}

QString pane_words::problemText(const QString &problem)
{
    // Matched by its English wording, so a change to that message where it is made must be
    // repeated here. Other problems pass through unchanged.
    if (!problem.contains(QLatin1String("only an administrator can open")))
        return problem;
    return asSentence(problem);
}

QString pane_words::iconSymbol(const FileItem &item)
{
    // The folder test comes first, so a link to a folder gets the folder symbol with a badge and
    // not the plain link one.
    if (item.isFolder)
        return item.isLink ? QStringLiteral("folder.badge.questionmark") : QStringLiteral("folder.fill");
    if (item.isLink)
        return QStringLiteral("link");
    return fileSymbol(item.name);
}

bool pane_words::iconAccent(const FileItem &item)
{
    return item.isFolder;
}

QString pane_words::sizeText(const FileItem &item)
{
    return item.isFolder ? QStringLiteral("—") : bytesText(item.size);
}

QString pane_words::dateText(const FileItem &item)
{
    // An entry without a known date gets an empty cell.
    if (!item.modified)
        return {};
    const QDateTime local = item.modified->toQDateTime().toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString pane_words::transferDetail(const Transfer &transfer)
{
    switch (transfer.state()) {
    case Transfer::State::running: {
        QStringList parts{bytesText(quint64(transfer.done())) + paneTr(" of ") + bytesText(quint64(transfer.total()))};
        // The rate is left out while it is zero, and the file name while there is none, so no
        // empty part stands between the dots.
        if (const double rate = transfer.rate(); rate > 0)
            parts << bytesText(quint64(rate)) + QStringLiteral("/s");
        if (!transfer.file().isEmpty())
            parts << transfer.file();
        return parts.join(QStringLiteral(" · "));
    }
    case Transfer::State::finished: {
        // A download is recognised by its nonempty result and is tested first, so it reads
        // "Downloaded" even if the transfer is a move.
        const QString word = !transfer.downloaded().isEmpty() ? paneTr("Downloaded")
            : transfer.isMove()                               ? paneTr("Moved")
                                                              : paneTr("Copied");
        QString detail = word + QStringLiteral(" · ") + bytesText(quint64(transfer.done()));
        if (!transfer.message().isEmpty())
            detail += QStringLiteral(" · ") + transfer.message();
        return detail;
    }
    case Transfer::State::stopped:
        return paneTr("Stopped");
    case Transfer::State::failed:
        return transfer.message();
    }
    return {};
}

QString pane_words::transferNote(const Transfer &transfer)
{
    switch (transfer.state()) {
    case Transfer::State::running:
        return transfer.title();
    case Transfer::State::finished:
        if (!transfer.downloaded().isEmpty())
            return paneTr("Downloaded ") + transfer.title();
        return (transfer.isMove() ? paneTr("Moved ") : paneTr("Copied ")) + transfer.title();
    case Transfer::State::stopped:
        return paneTr("Stopped ") + transfer.title();
    case Transfer::State::failed:
        // The reason is part of this note, as it is read apart from the detail line;
        // transferDetail gives the message alone.
        return paneTr("Couldn't copy ") + transfer.title() + QStringLiteral(": ") + transfer.message();
    }
    return {};
}

QString pane_words::transferSymbol(const Transfer &transfer)
{
    switch (transfer.state()) {
    case Transfer::State::running:
        return transfer.isMove() ? QStringLiteral("arrow.right.circle") : QStringLiteral("arrow.down.circle");
    case Transfer::State::finished:
        return QStringLiteral("checkmark.circle.fill");
    case Transfer::State::stopped:
        return QStringLiteral("stop.circle");
    case Transfer::State::failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

// Gives names of tints, not colours; whoever draws them maps the names.
QString pane_words::transferTint(const Transfer &transfer)
{
    switch (transfer.state()) {
    case Transfer::State::running:
        return QStringLiteral("accent");
    case Transfer::State::finished:
        return QStringLiteral("green");
    case Transfer::State::stopped:
        return QStringLiteral("secondary");
    case Transfer::State::failed:
        return QStringLiteral("orange");
    }
    return {};
}

// Both sets hold the same four choices in the same order, so a button's position means the same
// for one conflict or many. Keep them in step.
QStringList pane_words::conflictButtons(int conflicts)
{
    if (conflicts == 1)
        return {paneTr("Replace"), paneTr("Keep Both"), paneTr("Skip"), paneTr("Cancel")};
    return {paneTr("Replace All"), paneTr("Keep Both for All"), paneTr("Skip These"), paneTr("Cancel")};
}

QString pane_words::conflictMessage()
{
    return paneTr("Keep Both names the copies “… copy”.");
}

QString pane_words::deleteTitle(const QList<FileItem> &items)
{
    // Only a single item is named; any other count, zero included, uses the number.
    if (items.size() == 1)
        return paneTr("Delete “%1”?").arg(remote_names::shown(items.first().name));
    return paneTr("Delete %1 items?").arg(items.size());
}

QString pane_words::hiddenFilesLabel(bool roomy)
{
    return roomy ? paneTr("Hidden Files") : paneTr("Hidden");
}

QString pane_words::transfersHelp(int running)
{
    if (running > 0)
        return paneTr("%1 running: copies in progress and done").arg(running);
    return paneTr("Copies in progress and done");
}

QString pane_words::runningNote(int running, bool roomy)
{
    // A narrow pane gets no note even while copies run.
    if (!roomy || running <= 0)
        return {};
    return paneTr("%1 running").arg(running);
}
