/*
 * Reduces message content to its joined text and its image count, the two things
 * PendingMessage::matches compares, and searches a session's options for one that is not a mode.
 */
#include "chat/session/ChatRecords.h"

#include <QJsonObject>
#include <QStringList>

namespace {
QString joinedTexts(const QList<Content> &content)
{
    QStringList texts;
    for (const auto &part : content) {
        if (const auto *text = std::get_if<Content::Text>(&part.value))
            texts.append(text->text);
    }
    return texts.join(u'\n');
}
} // namespace

QString PendingMessage::text() const
{
    return joinedTexts(content);
}

bool PendingMessage::matches(const QList<Content> &other) const
{
    // Trimming comes after joining, so parts "a" and "b " match a single part "a\nb"; parts that
    // are neither text nor image have no say.
    return joinedTexts(other).trimmed() == text().trimmed() && imagePartCount(other) == imagePartCount(content);
}

int imagePartCount(const QList<Content> &content)
{
    int count = 0;
    for (const auto &part : content) {
        if (std::holds_alternative<Content::Image>(part.value))
            ++count;
    }
    return count;
}

bool isNonModeOption(const QString &optionID, const SessionInfo &info)
{
    return std::any_of(info.config.cbegin(), info.config.cend(), [&](const ConfigOption &option) {
        return option.id == optionID && option.category != QLatin1String("mode");
    });
}
