/*
 * Turns the state of one server file into what its card shows. `ReplyFileCardLook::of` takes the
 * state's kind, picks the second line and the controls, and leaves most of the wording to the
 * helpers above it. It then decides on the administrator offer and builds the command list. The
 * results follow from the arguments and the current translation, except that `savedLine` also
 * looks at the local disk. The administrator phrase ties the parts together: it shapes the failure
 * text and decides the offer.
 */
#include "chat/reply/ReplyFileCardTexts.h"

#include "core/LocaleText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

// Matched as a case-sensitive substring and not translated, so a change of even one letter here
// stops refusals from being recognised, both in the sentences below and in the offer of
// administrator access.
const QString ReplyFileCardTexts::adminPhrase = QStringLiteral("only an administrator can open ");

namespace {
QString replyFileCardTextsText(const char *text)
{
    return QCoreApplication::translate("ReplyFileCard", text);
}
} // namespace

QString ReplyFileCardTexts::fileSizeText(qint64 bytes)
{
    // A negative count is shown as zero bytes.
    return LocaleText::byteCount(std::max<qint64>(0, bytes));
}

QString ReplyFileCardTexts::kindAndSize(const QString &name, std::optional<qint64> size)
{
    QStringList parts;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must have text on both sides: "notes.txt" passes (dot 5, length 9), while ".profile"
    // (dot 0) and "notes." (dot at the end) give no kind.
    if (dot > 0 && dot < name.size() - 1) {
        static const QMimeDatabase database;
        // Matching by extension needs the name alone, which matters because the file is on the
        // server and its content can't be read here.
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // Qt answers an unknown extension with its default type, whose description would say
        // nothing about the file. The check for an empty comment also keeps `kind[0]` in range.
        if (type.isValid() && !type.isDefault() && !type.comment().isEmpty()) {
            QString kind = type.comment();
            kind[0] = kind[0].toUpper();
            parts << kind;
        }
    }
    // A known size of 0 is still shown; only a missing one is left out. With neither kind nor size
    // the line is empty.
    if (size)
        parts << fileSizeText(*size);
    return parts.join(QStringLiteral(" · "));
}

QString ReplyFileCardTexts::savedLine(const QUrl &file, const QString &downloads)
{
    const QFileInfo info(file.toLocalFile());
    const QString folder = info.absolutePath();
    const bool inDownloads = !downloads.isEmpty()
        && (QDir(folder).canonicalPath() == QDir(downloads).canonicalPath()
            || QDir::cleanPath(folder) == QDir::cleanPath(downloads));
    QString line = inDownloads ? replyFileCardTextsText("Saved to %1").arg(QDir(folder).dirName())
                               : replyFileCardTextsText("Saved as %1").arg(info.fileName());
    // If the file has since been moved or deleted, the line ends after the place or name.
    if (info.exists() && info.isFile())
        line += QStringLiteral(" · ") + fileSizeText(info.size());
    return line;
}

QString ReplyFileCardTexts::failureSentence(const QString &message)
{
    // For example, "only an administrator can open a.txt" becomes "Only an administrator can open
    // a.txt."
    if (!message.contains(adminPhrase))
        return message;
    QString sentence = message;
    if (!sentence.isEmpty() && sentence[0].isLower())
        sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!')) && !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('.');
    return sentence;
}

QString ReplyFileCardTexts::transferStatus(Transfer::State state, qint64 done, qint64 total, const QString &message)
{
    switch (state) {
    case Transfer::State::running:
        // Until the total is known to be above zero there is nothing to measure against, so the
        // bytes done so far are not shown.
        if (total > 0)
            return replyFileCardTextsText("%1 of %2").arg(fileSizeText(done), fileSizeText(total));
        return replyFileCardTextsText("Starting…");
    case Transfer::State::finished:
        return replyFileCardTextsText("Saving…");
    case Transfer::State::stopped:
        return replyFileCardTextsText("Stopped.");
    case Transfer::State::failed:
        // A refusal already reads as a full sentence, so it goes without the prefix that other
        // messages get.
        if (message.contains(adminPhrase))
            return failureSentence(message);
        return replyFileCardTextsText("Couldn't get it: ") + message;
    }
    return {};
}

ReplyFileCardLook ReplyFileCardLook::of(const ServerFileDownloads::State &state, const QString &path, bool chatOnServer,
                                        bool copied, const QString &downloads)
{
    using Kind = ServerFileDownloads::State::Kind;
    using namespace ReplyFileCardTexts;
    ReplyFileCardLook look;
    look.name = fileName(path);
    // Keeps the raw message for the test after the switch. `look.line` won't do: when the phrase
    // opens the message, `failureSentence` capitalises its first letter and the phrase no longer
    // matches.
    std::optional<QString> failureText;
    switch (state.kind) {
    case Kind::available:
        look.line = kindAndSize(look.name, state.size);
        look.controls = Controls::actions;
        break;
    case Kind::confirming:
        look.line = fileSizeText(state.size) + replyFileCardTextsText(" · Download it?");
        look.controls = Controls::confirm;
        break;
    case Kind::running:
        // The state can be running without a transfer to ask, and the card then shows a start with
        // no fraction.
        if (const Transfer *transfer = state.transfer.data()) {
            look.line = transferStatus(transfer->state(), transfer->done(), transfer->total(), transfer->message());
            look.fraction = transfer->fraction();
            // The controls follow the transfer's own state, which can have ended while the card's
            // kind is still running.
            look.controls = transfer->state() == Transfer::State::running ? Controls::progress : Controls::dismiss;
            if (transfer->state() == Transfer::State::failed)
                failureText = transfer->message();
        } else {
            look.line = replyFileCardTextsText("Starting…");
            look.controls = Controls::progress;
        }
        break;
    case Kind::saved:
        look.file = state.file;
        look.copied = copied;
        look.line = copied ? replyFileCardTextsText("Copied") : savedLine(state.file, downloads);
        look.controls = Controls::actions;
        break;
    case Kind::failed:
        look.line = failureSentence(state.message);
        look.failure = true;
        look.controls = Controls::dismiss;
        failureText = state.message;
        break;
    case Kind::checking:
        look.line = replyFileCardTextsText("Getting it from the server…");
        look.controls = Controls::spinner;
        break;
    }
    // Needs a chat on the file's server as well as a refusal with the phrase, from either a failed
    // transfer or a failed state.
    look.offerAdmin = chatOnServer && failureText && failureText->contains(adminPhrase);
    look.commands.append({QStringLiteral("open"), replyFileCardTextsText("Open")});
    // The second command depends on whether a local copy exists: a saved file can be shown in its
    // folder, any other is offered for download.
    if (state.kind == Kind::saved)
        look.commands.append({QStringLiteral("showInFinder"), replyFileCardTextsText("Show in File Manager")});
    else
        look.commands.append({QStringLiteral("download"), replyFileCardTextsText("Download")});
    look.commands.append({QStringLiteral("showInFiles"), replyFileCardTextsText("Show in Files")});
    look.commands.append({QStringLiteral("copyPath"), replyFileCardTextsText("Copy Path")});
    look.commands.append({QStringLiteral("saveCopy"), replyFileCardTextsText("Save As…")});
    look.commands.append({QStringLiteral("copy"), replyFileCardTextsText("Copy")});
    if (chatOnServer)
        look.commands.append({QStringLiteral("openBeside"), replyFileCardTextsText("Open in Vantle")});
    return look;
}
