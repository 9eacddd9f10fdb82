/*
 * Turns a received or a sent message between chats into a map of named values that a view can
 * read. Both builders get their header line from one function and start with empty values for the
 * other chat, which noPeer sets. The sent one also takes its status word and tone from `status`,
 * which falls back to waiting. Nothing is kept between calls.
 */
#include "chat/transcript/PeerTexts.h"

#include "chat/transcript/TranscriptItemTexts.h"

namespace PeerTexts {

namespace {

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives an empty string.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Sets the three keys even though there is nothing to tell, so that a reader of the map finds a
// value of the right type under each.
void noPeer(QVariantMap &values)
{
    values[QStringLiteral("tint")] = QVariantMap();
    values[QStringLiteral("far")] = QVariantMap();
    values[QStringLiteral("wren")] = false;
}

} // namespace

QString header(bool received, const QString &title, const QString &server)
{
    return (received ? QStringLiteral("From ") : QStringLiteral("To ")) + title + QStringLiteral(" on ") + server;
}

std::pair<QString, QString> status(const std::optional<QString> &status)
{
    if (status == QLatin1String("delivered"))
        return {QStringLiteral("Delivered"), QStringLiteral("green")};
    if (status == QLatin1String("denied"))
        return {QStringLiteral("Denied"), QStringLiteral("orange")};
    if (status == QLatin1String("refused"))
        return {QStringLiteral("Refused"), QStringLiteral("orange")};
    // The connection ended before anyone carried it.
    if (status == QLatin1String("expired"))
        return {QStringLiteral("Expired"), QStringLiteral("orange")};
    // A message without a status compares unequal to every word above and ends here, as does a
    // word not listed.
    return {QStringLiteral("Waiting"), QStringLiteral("secondary")};
}

QVariantMap received(const UserMessageItem &message, bool hasServer)
{
    QVariantMap values;
    // A message without a sender is read through a default PeerFrom, so the lines below need no
    // check of their own.
    const PeerFrom from = message.from ? *message.from : PeerFrom();
    values[QStringLiteral("peer")] = true;
    values[QStringLiteral("header")] = header(true, from.name, from.server);
    values[QStringLiteral("symbol")] = QStringLiteral("arrow.down.left.circle.fill");
    noPeer(values);
    QVariantList pictures;
    for (const ChatPicture &picture : message.pictures())
        pictures << QVariant::fromValue(picture);
    values[QStringLiteral("pictures")] = pictures;
    QVariantList texts;
    for (const UserTextPart &part : userTextParts(message))
        texts << QVariantMap{{QStringLiteral("text"), part.text}, {QStringLiteral("leaf"), part.findLeaf}};
    values[QStringLiteral("texts")] = texts;
    QVariantList files;
    for (const PeerFrom::Attachment &file : from.attachments.value_or(QList<PeerFrom::Attachment>())) {
        // Judged by the start of the MIME type: "image/png" is left out, "application/pdf" is
        // listed.
        if (file.mime.startsWith(QLatin1String("image/")))
            continue;
        // Without a stored path the tooltip falls back to the name and the folder is empty. With a
        // path but no server the entry is disabled and still names its folder.
        files << QVariantMap{{QStringLiteral("name"), file.name},
                             {QStringLiteral("tooltip"), file.path.value_or(file.name)},
                             {QStringLiteral("enabled"), file.path.has_value() && hasServer},
                             {QStringLiteral("folder"), file.path ? folderOf(*file.path) : QString()}};
    }
    values[QStringLiteral("files")] = files;
    return values;
}

QVariantMap sent(const PeerOutItem &item)
{
    QVariantMap values;
    const PeerMessageOut &message = item.message;
    values[QStringLiteral("header")] = header(false, message.to.name, message.to.server);
    values[QStringLiteral("symbol")] = QStringLiteral("arrow.up.right.circle.fill");
    noPeer(values);
    const auto [word, tone] = status(message.status);
    values[QStringLiteral("status")] = word;
    values[QStringLiteral("statusTone")] = tone;
    values[QStringLiteral("text")] = message.text;
    QStringList names;
    for (const LinkMessage::Attachment &attachment : message.attachments.value_or(QList<LinkMessage::Attachment>()))
        names << attachment.name;
    values[QStringLiteral("attachments")] = names.join(QStringLiteral(", "));
    // A denied message is not counted here, so its warning stays empty even when the item has a
    // reason.
    const bool ended = message.status == QLatin1String("refused") || message.status == QLatin1String("expired");
    values[QStringLiteral("warning")] = ended && item.reason ? *item.reason : QString();
    return values;
}

} // namespace PeerTexts
