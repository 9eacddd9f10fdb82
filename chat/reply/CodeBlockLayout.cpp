/*
 * Works out what a code block shows and the wording for running its command. The fence info is
 * parsed once; language, caption, command and target server derive from it, and the header width
 * then reads the finished layout. In the button and help texts, another server outranks a terminal
 * already shown.
 */
#include "chat/reply/CodeBlockLayout.h"

#include "chat/reply/ReplyTextActions.h"
#include "chat/transcript/Characters.h"
#include "chat/transcript/CodeFence.h"

#include <algorithm>

CodeBlockLayout CodeBlockLayout::prepare(const QString &code, ClippedText::Keep keep, qint64 maxLines, qint64 maxBytes,
                                         const std::optional<QString> &info, const QList<Server> &servers,
                                         const std::optional<QUuid> &chatServerID)
{
    CodeBlockLayout layout;
    layout.clip = ClippedText::clip(code, keep, maxLines, maxBytes);
    const CodeFence fence = CodeFence::parse(info);
    layout.language = fence.language;
    layout.caption = fence.shownCaption(servers);
    // The command is looked for in the whole code, not the clipped text, so hidden lines count
    // too.
    if (!layout.caption)
        layout.command = runnableCommand(code, fence.language);
    if (const auto server = fence.matchingServer(servers)) {
        // Outside a chat every matching server becomes the target; inside one, only a server with
        // another id does.
        if (!chatServerID || *chatServerID != server->id)
            layout.target = server;
    }
    static const QStringList plain{QStringLiteral("text"), QStringLiteral("txt"), QStringLiteral("plaintext"),
                                   QStringLiteral("markdown"), QStringLiteral("md")};
    layout.plainText = fence.language && plain.contains(fence.language->toLower());
    return layout;
}

double CodeBlockLayout::headerWidthNeeded(bool runButton) const
{
    // Widths are estimated at 7 per character: a 10-character caption, no hidden lines and a run
    // button naming a 3-character server need 94 + 186 + 150 + 49 = 479.
    double width = caption ? double(characterCount(*caption)) * 7 + 24 : 0;
    width += clip.hiddenLines > 0 ? 290 : 186;
    if (runButton) {
        width += 150;
        if (target)
            width += double(characterCount(target->name) + 4) * 7;
    }
    return width;
}

double CodeBlockLayout::headerOffset(double blockHeight, double top)
{
    // At height 300, a top of -100 gives 100 and -280 stops at 228; a positive top gives 0.
    return std::min(std::max(blockHeight - 72, 0.0), std::max(-top, 0.0));
}

QString RunInTerminal::buttonTitle() const
{
    if (on)
        return QStringLiteral("Run in Terminal on ") + on->name;
    return shown ? QStringLiteral("Show Terminal") : QStringLiteral("Run in Terminal");
}

QString RunInTerminal::help() const
{
    if (on)
        return QStringLiteral("Open a terminal on ") + on->name
            + QStringLiteral(" with this command in it, ready to run with Return");
    if (shown)
        return QStringLiteral("Show the terminal this command went into");
    return QStringLiteral("Open a terminal on this chat's server with this command in it, ready to run with Return");
}

QString RunInTerminal::confirmationTitle() const
{
    return on ? QStringLiteral("Run this command on ") + on->name + QStringLiteral("?") : QStringLiteral("Run this command?");
}

QString RunInTerminal::confirmationMessage() const
{
    return QStringLiteral("It is typed into a terminal on that server, not this chat's. Check all of it first:");
}
