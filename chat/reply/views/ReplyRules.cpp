/*
 * Flattens the choice FencedBlock makes for a fenced block into a map of plain strings, which QML
 * can read without knowing the C++ types.
 */
#include "chat/reply/views/ReplyRules.h"

#include "chat/reply/FencedBlock.h"
#include "chat/reply/MarkdownText.h"
#include "chat/transcript/CodeFence.h"

ReplyRules::ReplyRules(QObject *parent) : QObject(parent) {}

QVariantMap ReplyRules::fencedBlock(const QVariant &code, const QString &info) const
{
    // An empty info string is passed as no info at all, since QML hands over "" where a fence has
    // none.
    const FencedBlock block = FencedBlock::choose(MarkdownText::from(code),
                                                  info.isEmpty() ? std::nullopt : std::optional<QString>(info));
    const QString kind = block.kind == FencedBlock::Kind::qr ? QStringLiteral("qr")
        : block.kind == FencedBlock::Kind::qrTooLong         ? QStringLiteral("qrTooLong")
                                                             : QStringLiteral("code");
    // Only text that fits a QR code is searched for an address; for the other kinds `link` stays
    // empty.
    const auto link = block.kind == FencedBlock::Kind::qr ? qrLinkURL(block.text) : std::nullopt;
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("text"), block.text},
            {QStringLiteral("label"), block.label.value_or(QString())},
            {QStringLiteral("title"), block.title},
            {QStringLiteral("message"), block.message},
            {QStringLiteral("link"), link ? link->toString() : QString()}};
}
