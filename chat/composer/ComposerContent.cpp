/*
 * Turns the composer's text and attachments into the ordered parts of a message, or into the
 * single text a repeat sends.
 */
#include "chat/composer/ComposerContent.h"

QList<Content> ComposerContent::build(const QString &text, const QList<ImageAttachment> &images,
                                      const QList<FileAttachment> &files, const QList<PastedText> &pastes)
{
    QList<Content> parts;
    for (const auto &image : images)
        parts.append(Content::image(image.mimeType, QString::fromLatin1(image.data.toBase64())));
    for (const auto &file : files) {
        MessageFile message;
        message.name = file.name;
        message.mimeType = file.mimeType;
        message.data = QString::fromLatin1(file.data.toBase64());
        // The size counts the raw bytes, not the encoded text: a file of 3 bytes has 4 base64
        // characters in data and a size of 3.
        message.size = file.data.size();
        parts.append(Content::file(message));
    }
    const QString typed = trimmed(text);
    if (!typed.isEmpty())
        parts.append(Content::text(typed));
    for (const auto &paste : pastes)
        parts.append(Content::text(paste.text));
    return parts;
}

// Images and files have no place here. Typed " hi " with pastes "a" and "" gives "hi", a blank
// line, then "a".
QString ComposerContent::repeatPrompt(const QString &text, const QList<PastedText> &pastes)
{
    QStringList pieces;
    const QString typed = trimmed(text);
    if (!typed.isEmpty())
        pieces.append(typed);
    for (const auto &paste : pastes)
        if (!paste.text.isEmpty())
            pieces.append(paste.text);
    return pieces.join(QStringLiteral("\n\n"));
}
