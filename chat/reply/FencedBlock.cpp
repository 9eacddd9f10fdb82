/*
 * Picks the view for a fenced block, starting from a plain code block and changing it only for a
 * "qr" fence, matched in any letter case, with a non-empty body.
 */
#include "chat/reply/FencedBlock.h"

#include "chat/transcript/Characters.h"
#include "chat/transcript/CodeFence.h"

#include <QCoreApplication>

FencedBlock FencedBlock::choose(const QString &code, const std::optional<QString> &info)
{
    const CodeFence fence = CodeFence::parse(info);
    FencedBlock block;
    block.title = fence.language.value_or(QCoreApplication::translate("FencedBlock", "Code"));
    if (!fence.language || fence.language->toLower() != QStringLiteral("qr"))
        return block;
    const QString trimmed = code.trimmed();
    // A blank body stays a code block titled with the fence's language.
    if (!trimmed.isEmpty()) {
        // The limit applies after trimming, so surrounding white space never makes a body too
        // long.
        if (characterCount(trimmed) <= qrMaxCharacters) {
            block.kind = Kind::qr;
            block.text = trimmed;
            block.label = fence.label;
        } else {
            block.kind = Kind::qrTooLong;
            block.title = QCoreApplication::translate("FencedBlock", "QR Code");
            block.message = qrTooLongMessage(trimmed);
        }
    }
    return block;
}
