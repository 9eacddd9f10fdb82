/*
 * Derives the texts, symbol and status mark of a tool call card from the call, and decides which
 * buttons its open body offers. A guardian review is tested first in the title, subtitle and
 * symbol, so it overrides the call's own detail and kind. The same cleaned title serves as header,
 * subtitle or command.
 */
#include "chat/transcript/ToolCallTexts.h"

#include "chat/transcript/ClipBudgets.h"
#include "chat/transcript/WorkStretchTexts.h"

QString cleanedTitle(const QString &title)
{
    QString text = title;
    // The null character holds the place of an escaped backtick while the plain ones are removed,
    // so these three steps must keep their order: "`echo \`x`" becomes "echo `x".
    text.replace(QStringLiteral("\\`"), QString(QChar(0)));
    text.remove(u'`');
    text.replace(QChar(0), u'`');
    return text.trimmed();
}

QString headerTitle(const ToolCallItem &call)
{
    if (isGuardianReview(call))
        return QStringLiteral("Guardian Review");
    if (call.detail)
        return *call.detail;
    return cleanedTitle(call.title);
}

std::optional<QString> headerSubtitle(const ToolCallItem &call)
{
    if (isGuardianReview(call))
        return reviewedAction(call);
    // The title moves down here only because the detail took its place in the header.
    if (call.detail)
        return cleanedTitle(call.title);
    return std::nullopt;
}

QString kindSymbol(const ToolCallItem &call)
{
    if (isGuardianReview(call))
        return QStringLiteral("checkmark.shield");
    static const QList<std::pair<QString, QString>> symbols{
        {QStringLiteral("execute"), QStringLiteral("terminal")},
        {QStringLiteral("edit"), QStringLiteral("pencil")},
        {QStringLiteral("delete"), QStringLiteral("trash")},
        {QStringLiteral("move"), QStringLiteral("arrow.right.doc.on.clipboard")},
        {QStringLiteral("read"), QStringLiteral("doc.text")},
        {QStringLiteral("search"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("fetch"), QStringLiteral("globe")},
        {QStringLiteral("think"), QStringLiteral("brain")},
    };
    if (call.kind)
        for (const auto &[kind, symbol] : symbols)
            if (*call.kind == kind)
                return symbol;
    // For a call without a kind and for a kind not in the list.
    return QStringLiteral("wrench.and.screwdriver");
}

ToolStatusMark statusMark(const ToolCallItem &call)
{
    if (call.status == QLatin1String("completed"))
        return ToolStatusMark::completed;
    if (call.status == QLatin1String("failed"))
        return ToolStatusMark::failed;
    // Every other status word counts as still working.
    return ToolStatusMark::working;
}

ToolCallBody toolCallBody(const ToolCallItem &call)
{
    ToolCallBody body;
    const ClippedText command = ClipBudgets::toolHeader.clip(cleanedTitle(call.title));
    if (command.hiddenLines > 0)
        body.commandShowAllLines = command.totalLines;
    if (call.output) {
        body.output = unfencedText(*call.output);
        // Line breaks plus one: an empty output counts as 1 line, and "a\n" as 2. A shortened
        // output offers the whole one whatever its length; otherwise 16 lines get no footer and 17
        // get show-all.
        body.outputLines = 1 + body.output->count(u'\n');
        if (call.trimmedSeq)
            body.footer = ToolCallBody::Footer::wholeOutput;
        else if (body.outputLines > toolOutputVisibleLines)
            body.footer = ToolCallBody::Footer::showAll;
    } else if (call.trimmedSeq) {
        body.fetchRow = true;
    }
    return body;
}
