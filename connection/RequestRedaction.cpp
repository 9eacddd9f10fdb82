/*
 * Turns a request's JSON parameters into a text for the log by rebuilding them recursively. Secret
 * members are replaced whole by a marker, long strings are cut, and numbers, booleans and nulls
 * pass unchanged. The method name is handed down through the levels because it selects the rule
 * for secrets.
 */
#include "connection/RequestRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>

namespace {
const QString hiddenMarker = QStringLiteral("<hidden>");
// Texts longer than this (prompts, file contents) are cut in the log.
constexpr qsizetype loggedTextLength = 40;

// The members of the requests that carry keys that may be logged; every other member of theirs is
// hidden, whatever shape the request takes.
const QHash<QString, QSet<QString>> &keyRequestMembers()
{
    static const QHash<QString, QSet<QString>> members{
        {QStringLiteral("credentials.set"), {QStringLiteral("default"), QStringLiteral("names")}},
        {QStringLiteral("provider.set"), {QStringLiteral("base_url"), QStringLiteral("name")}},
    };
    return members;
}

// Members whose whole value is secret.
bool isSecretMember(const QString &method, const QString &name)
{
    // For the listed methods the rule is turned round: a member shows only if it is named, at
    // whatever depth it stands.
    const auto keyRequest = keyRequestMembers().constFind(method);
    if (keyRequest != keyRequestMembers().cend())
        return !keyRequest->contains(name);
    // Matches parts of names in any case, so "accessToken" is hidden, and so is "maxTokens".
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("secret"))
        || lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("api_key"));
}

// Declared ahead because it and redactObject() call each other.
QJsonValue redactValue(const QString &method, const QJsonValue &value);

QJsonObject redactObject(const QString &method, const QJsonObject &object)
{
    QJsonObject out;
    // The name is tested before the value is entered, so a secret object or array is hidden as a
    // whole.
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), isSecretMember(method, it.key()) ? QJsonValue(hiddenMarker) : redactValue(method, it.value()));
    return out;
}

QJsonValue redactValue(const QString &method, const QJsonValue &value)
{
    if (value.isObject())
        return redactObject(method, value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const auto &item : value.toArray())
            out.append(redactValue(method, item));
        return out;
    }
    // A text of 40 UTF-16 units stays whole; one of 41 becomes its first 40 and an ellipsis.
    if (value.isString() && value.toString().size() > loggedTextLength)
        return value.toString().left(loggedTextLength) + QStringLiteral("…");
    return value;
}
} // namespace

QString redactedParams(const QString &method, const QString &params)
{
    const QJsonDocument document = QJsonDocument::fromJson(params.toUtf8());
    // Unreadable text and a top-level array leave only their UTF-8 size: "[1,2]" gives "(5
    // bytes)".
    if (!document.isObject())
        return QStringLiteral("(%1 bytes)").arg(params.toUtf8().size());
    return QString::fromUtf8(QJsonDocument(redactObject(method, document.object())).toJson(QJsonDocument::Compact));
}
