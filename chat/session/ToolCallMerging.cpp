// Merging the events of one tool call into its transcript item.

#include "chat/session/SessionState.h"

// Fields absent from the event leave the item's values as they are, so a late event that only
// reports a status keeps the title, kind and output gathered before.
void SessionState::mergeToolCall(ToolCallItem &item, const ToolCallFields &fields, qint64 seq)
{
    // Must come before the content merge, which looks up item.locations for diffs. A location
    // without a line leaves the remembered line of its path alone.
    if (fields.locations) {
        for (const auto &location : *fields.locations) {
            if (location.line)
                item.locations.insert(location.path, *location.line);
        }
    }
    if (fields.title && !fields.title->isEmpty())
        item.title = *fields.title;
    if (fields.kind)
        item.kind = fields.kind;
    if (fields.status)
        item.status = fields.status;
    if (fields.rawInput) {
        if (const auto *description = fields.rawInput->value(QStringLiteral("description"))) {
            if (auto text = scalarText(*description))
                item.detail = std::move(text);
        }
    }
    mergeToolContent(item, fields, seq);
    // An event with neither content nor raw output says nothing about the shown output, so the
    // mark of an earlier shortened event stays.
    if (!fields.content && !fields.rawOutput)
        return;
    if (fields.trimmed == true && (item.output || !item.images.isEmpty()))
        item.trimmedSeq = seq;
    else
        item.trimmedSeq.reset();
}

// Content replaces pictures and diffs as a whole, even with empty lists, but replaces the output
// only when it has a text part.
void SessionState::mergeToolContent(ToolCallItem &item, const ToolCallFields &fields, qint64 seq)
{
    if (fields.content) {
        QStringList texts;
        QList<ChatPicture> images;
        QList<ToolCallItem::Diff> diffs;
        for (const auto &part : *fields.content) {
            if (const auto *text = std::get_if<ToolContent::Text>(&part.value)) {
                texts.append(text->text);
            } else if (const auto *image = std::get_if<ToolContent::Image>(&part.value)) {
                if (!image->data.isEmpty())
                    images.append(ChatPicture{image->mimeType, ChatPicture::Base64{image->data}});
                else
                    images.append(ChatPicture{image->mimeType, ChatPicture::Omitted{seq}});
            } else if (const auto *diff = std::get_if<ToolContent::Diff>(&part.value)) {
                std::optional<qint64> firstLine;
                bool named = false;
                if (fields.locations) {
                    for (const auto &location : *fields.locations) {
                        if (location.path == diff->path) {
                            named = true;
                            firstLine = location.line;
                            break;
                        }
                    }
                }
                // This event's first location for the path decides when it has a line; else the
                // line remembered from earlier events.
                if (!named || !firstLine) {
                    const auto known = item.locations.constFind(diff->path);
                    firstLine = known != item.locations.constEnd() ? std::optional<qint64>(*known) : std::nullopt;
                }
                diffs.append(ToolCallItem::Diff{diff->path, diff->oldText, diff->newText, firstLine});
            }
        }
        if (!texts.isEmpty())
            item.output = texts.join(u'\n');
        item.images = std::move(images);
        item.diffs = std::move(diffs);
    }
    // Raw output only fills a gap: text from this event's content or from an earlier event wins.
    if (!item.output && fields.rawOutput) {
        if (auto text = scalarText(*fields.rawOutput); text && !text->isEmpty())
            item.output = std::move(text);
    }
}

// Acts only while the item still shows something from event `seq`. With trimmedSeq at 9 and no
// picture omitted by event 7, the whole form of 7 is ignored, so it cannot overwrite newer
// content.
void SessionState::mergeWholeToolCall(ToolCallItem &item, const ToolCallFields &fields, qint64 seq)
{
    const bool trimmed = item.trimmedSeq == seq;
    bool omittedPicture = false;
    for (const auto &picture : item.images) {
        if (const auto *omitted = std::get_if<ChatPicture::Omitted>(&picture.source); omitted && omitted->seq == seq)
            omittedPicture = true;
    }
    if (!trimmed && !omittedPicture)
        return;
    // The output is emptied because mergeToolContent takes raw output only when there is none. The
    // old text returns if the whole form yields no text.
    auto kept = item.output;
    if (trimmed)
        item.output.reset();
    mergeToolContent(item, fields, seq);
    if (!item.output)
        item.output = std::move(kept);
    if (trimmed)
        item.trimmedSeq.reset();
}
