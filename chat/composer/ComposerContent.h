#pragma once

// The parts of one message made of what the composer holds, and the text a repeat of it sends.

#include "chat/session/ComposerAttachments.h"
#include "connection/wire/Content.h"

#include <QList>
#include <QString>

class ComposerContent {
public:
    // Images, then files, then the trimmed typed text (when not empty), then each pasted text whole.
    static QList<Content> build(const QString &text, const QList<ImageAttachment> &images, const QList<FileAttachment> &files,
                                const QList<PastedText> &pastes);
    // The trimmed typed text and the pasted texts, empty ones left out, a blank line between them.
    static QString repeatPrompt(const QString &text, const QList<PastedText> &pastes);
    // Trimmed of white space and line breaks at both ends.
    static QString trimmed(const QString &text) { return text.trimmed(); }
};
