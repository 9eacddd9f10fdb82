/*
 * Turns JSON values into C++ values by checking the type first and converting second, so that Qt's
 * silent defaults (an empty string, 0, false) don't stand in for a value of the wrong type. A
 * failed check throws DecodeError through fail, and the readers put the caller's `what` in the
 * message. uuid and date build on string and number, and the write functions give the forms these
 * readers take back. parse and compact sit at the text end and accept a bare scalar as a whole
 * document.
 */
#include "core/Json.h"

#include <cmath>

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The shape is checked by hand because QUuid::fromString also takes other forms, such as one in
// braces. The 36 characters are 32 hex digits and the hyphens at 8, 13, 18 and 23.
std::optional<QUuid> parseUuid(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return std::nullopt;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return std::nullopt;
        }
    }
    const QUuid id = QUuid::fromString(text);
    // fromString gives the null UUID on failure, so a null result is accepted only for the text
    // that spells it out.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

namespace json {

void fail(const QString &what)
{
    throw DecodeError(what);
}

static QString typeMismatch(const char *what, const char *expected)
{
    return QStringLiteral("type mismatch for \"%1\": expected %2").arg(QLatin1StringView(what), QLatin1StringView(expected));
}

QJsonObject object(const QJsonValue &value, const char *what)
{
    if (!value.isObject())
        fail(typeMismatch(what, "an object"));
    return value.toObject();
}

QJsonArray array(const QJsonValue &value, const char *what)
{
    if (!value.isArray())
        fail(typeMismatch(what, "an array"));
    return value.toArray();
}

QString string(const QJsonValue &value, const char *what)
{
    if (!value.isString())
        fail(typeMismatch(what, "a string"));
    return value.toString();
}

bool boolean(const QJsonValue &value, const char *what)
{
    if (!value.isBool())
        fail(typeMismatch(what, "true or false"));
    return value.toBool();
}

double number(const QJsonValue &value, const char *what)
{
    if (!value.isDouble())
        fail(typeMismatch(what, "a number"));
    return value.toDouble();
}

qint64 integer(const QJsonValue &value, qint64 min, qint64 max, const char *what)
{
    if (!value.isDouble())
        fail(typeMismatch(what, "a whole number"));
    // Integers parsed from text keep their exact value; doubles must be whole and in range.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    qint64 result = value.toInteger(sentinel);
    // toInteger hands the sentinel back when the number is no exact integer. 2.5 comes back as the
    // sentinel, then floor(2.5) = 2 differs from 2.5 and the value fails.
    if (result == sentinel) {
        const double d = value.toDouble();
        // These bounds lie inside the qint64 range (about 9.22e18 either way), so the cast below
        // can't overflow, which would be undefined behaviour.
        if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18)
            fail(typeMismatch(what, "a whole number"));
        result = static_cast<qint64>(d);
    }
    if (result < min || result > max)
        fail(QStringLiteral("number out of range for \"%1\"").arg(QLatin1StringView(what)));
    return result;
}

QUuid uuid(const QJsonValue &value, const char *what)
{
    const auto id = parseUuid(string(value, what));
    if (!id)
        fail(QStringLiteral("not a UUID for \"%1\"").arg(QLatin1StringView(what)));
    return *id;
}

Date date(const QJsonValue &value, const char *what)
{
    const double seconds = number(value, what);
    if (!std::isfinite(seconds))
        fail(typeMismatch(what, "a date"));
    // Pairs with write(const Date &), which stores secondsSinceReferenceDate; changing one side
    // alone would misread saved dates.
    return Date::fromReference(seconds);
}

QJsonValue write(const QString &value)
{
    return QJsonValue(value);
}
QJsonValue write(bool value)
{
    return QJsonValue(value);
}
QJsonValue write(double value)
{
    return QJsonValue(value);
}
QJsonValue write(const QUuid &value)
{
    return QJsonValue(uuidText(value));
}
QJsonValue write(const Date &value)
{
    return QJsonValue(value.secondsSinceReferenceDate);
}
QJsonValue write(const QStringList &value)
{
    return QJsonArray::fromStringList(value);
}
QJsonValue write(const QMap<QString, QString> &value)
{
    QJsonObject out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QJsonValue parse(const QByteArray &text)
{
    QJsonParseError error;
    auto doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return doc.object();
        return doc.array();
    }
    // A top-level scalar: read it as the one element of an array.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError second;
    doc = QJsonDocument::fromJson(wrapped, &second);
    // Exactly one scalar element is required: `1,2` becomes `[1,2]` and empty text becomes `[]`,
    // and both fall through to the failure.
    if (second.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1 && !doc.array().at(0).isArray()
        && !doc.array().at(0).isObject())
        return doc.array().at(0);
    // Reports the error of the first parse, whose offset counts in the caller's text; offsets in
    // the wrapped copy are one higher.
    fail(QStringLiteral("not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
}

QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written as a one-element array and then loses the brackets: true gives [true], 6
    // characters, and mid(1, 4) leaves true.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace json
