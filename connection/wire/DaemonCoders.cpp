/*
 * Carries JSON between the daemon's wire form and typed C++ values. Incoming bytes pass through
 * DaemonJSONDecoder::parse to a QJsonValue; DaemonObject then turns an object's keys into
 * camelCase once, and the daemonjson readers check and convert single values. A reader is given a
 * DaemonPath, a chain of steps back to the root, and a bad value ends in DaemonPath::fail, which
 * spells out that chain and throws DecodeError. Outgoing values become QJsonValue in daemonWrite
 * and bytes in DaemonJSONEncoder::encode. Short strings are shared through a table that each
 * thread has for itself.
 */
#include "connection/wire/DaemonCoders.h"

#include "connection/wire/JSONValue.h"

#include <QCborValue>
#include <QJsonDocument>

#include <charconv>
#include <cstring>
#include <cmath>

// ---- Key conversion -------------------------------------------------------------------------

QString snakeCaseKey(QStringView name)
{
    if (name.isEmpty())
        return QString();
    const qsizetype end = name.size();
    // Words as [start, stop) ranges.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> words;
    qsizetype wordStart = 0;
    // The search starts at the second character, so a capital at the very front does not produce
    // an empty first word.
    qsizetype search = 1;
    while (true) {
        qsizetype upper = -1;
        for (qsizetype i = search; i < end; ++i) {
            if (name.at(i).isUpper()) {
                upper = i;
                break;
            }
        }
        if (upper < 0)
            break;
        words.append({wordStart, upper});
        qsizetype lower = -1;
        for (qsizetype i = upper; i < end; ++i) {
            if (name.at(i).isLower()) {
                lower = i;
                break;
            }
        }
        // No small letter follows, so the rest is one last word: "baseURL" ends as "base_url".
        if (lower < 0) {
            wordStart = upper;
            break;
        }
        // A lone capital simply starts the next word. Otherwise the capitals before the last one
        // are closed as a word of their own, and the last one goes with the small letters after
        // it.
        if (lower == upper + 1) {
            wordStart = upper;
        } else {
            words.append({upper, lower - 1});
            wordStart = lower - 1;
        }
        search = lower + 1;
    }
    words.append({wordStart, end});
    QString out;
    out.reserve(end + words.size());
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0)
            out.append(QLatin1Char('_'));
        out.append(name.mid(words[w].first, words[w].second - words[w].first).toString().toLower());
    }
    return out;
}

// Joins the pieces between underscores, the first in small letters and the later ones capitalized,
// and keeps underscores at both ends: "_base_url_" becomes "_baseUrl_". asciiCamelCase has to give
// the same result for ASCII names, so change both together.
QString camelCaseKey(QStringView name)
{
    if (name.isEmpty() || !name.contains(QLatin1Char('_')))
        return name.toString();
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('_'))
        ++first;
    // A name of underscores alone has no pieces, and pieces.first() below needs at least one.
    if (first == name.size())
        return name.toString();
    qsizetype last = name.size() - 1;
    while (last > first && name.at(last) == QLatin1Char('_'))
        --last;
    const QStringView middle = name.mid(first, last - first + 1);
    const auto pieces = middle.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString out = name.left(first).toString();
    // With a single piece the letters keep their case, so "_baseURL" stays as it is instead of
    // turning into "_baseurl".
    if (pieces.size() == 1) {
        out.append(middle);
    } else {
        out.append(pieces.first().toString().toLower());
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QStringView piece = pieces.at(i);
            out.append(piece.left(1).toString().toUpper());
            out.append(piece.mid(1).toString().toLower());
        }
    }
    out.append(name.mid(last + 1));
    return out;
}

// ---- Dates ----------------------------------------------------------------------------------

namespace {

// Reads exactly `count` ASCII digits starting at `at`. Text that is too short fails instead of
// being read past its end, and `out` is written only on success.
bool digits(QStringView text, qsizetype at, int count, int *out)
{
    if (at + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    *out = value;
    return true;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(int y, int m, int d)
{
    // Counts years from March, which puts the leap day at the end of the year; January and
    // February belong to the year before. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted by 399 first to land in the era
    // below. That keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// YYYY-MM-DDTHH:MM:SS as Unix seconds; the 19 characters must be there and valid.
bool dateAndTime(QStringView text, double *unixSeconds)
{
    int year, month, day, hour, minute, second;
    // The length test has to come before the first at(), since the separators are read without a
    // check of their own. The digits call ahead of it checks its own bounds.
    if (!digits(text, 0, 4, &year) || text.size() < 19 || text.at(4) != u'-' || !digits(text, 5, 2, &month) || text.at(7) != u'-'
        || !digits(text, 8, 2, &day) || text.at(10) != u'T' || !digits(text, 11, 2, &hour) || text.at(13) != u':'
        || !digits(text, 14, 2, &minute) || text.at(16) != u':' || !digits(text, 17, 2, &second))
        return false;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be known to be 1 to 12 before it indexes monthDays.
    if (month < 1 || month > 12 || day < 1)
        return false;
    const int daysInMonth = monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
    // Second 60 is refused, so a leap second does not parse.
    if (day > daysInMonth || hour > 23 || minute > 59 || second > 59)
        return false;
    *unixSeconds = static_cast<double>(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

} // namespace

// Accepts two forms that share the first 19 characters. A failure gives nullopt and does not
// throw; daemonjson::date turns that into an error with a path.
std::optional<Date> parseDaemonDate(QStringView text)
{
    double seconds = 0;
    if (!dateAndTime(text, &seconds))
        return std::nullopt;
    // First form: a full stop and one or more fraction digits; what follows is not read.
    if (text.size() > 20 && text.at(19) == u'.' && text.at(20).isDigit() && text.at(20).unicode() < 128) {
        // Adds up the digits by place: ".25" gives 0.2 + 0.05. At least one digit is certain here,
        // because the condition above has looked at character 20.
        double fraction = 0;
        double scale = 0.1;
        for (qsizetype i = 20; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                break;
            fraction += (c - u'0') * scale;
            scale /= 10;
        }
        return Date::fromUnix(seconds + fraction);
    }
    // Second form: Z or a numeric offset, and nothing after it.
    const QStringView zone = text.mid(19);
    if (zone == u"Z")
        return Date::fromUnix(seconds);
    int hours, minutes;
    if (zone.size() == 6 && (zone.at(0) == u'+' || zone.at(0) == u'-') && digits(zone, 1, 2, &hours) && zone.at(3) == u':'
        && digits(zone, 4, 2, &minutes) && hours <= 23 && minutes <= 59) {
        // An offset says how far local time is ahead of UTC, so a plus is subtracted:
        // 12:00:00+02:00 takes off 7200 seconds and gives 10:00:00 UTC.
        const double offset = hours * 3600.0 + minutes * 60.0;
        return Date::fromUnix(zone.at(0) == u'+' ? seconds - offset : seconds + offset);
    }
    return std::nullopt;
}

// ---- Numbers --------------------------------------------------------------------------------

QByteArray daemonNumberText(double value)
{
    if (!std::isfinite(value))
        throw EncodeError(QStringLiteral("a number that is not finite cannot be written"));
    char buffer[64];
    const double magnitude = std::fabs(value);
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    std::to_chars_result result;
    // Negative zero also compares equal to 0, so it is written without its sign.
    if (value == 0) {
        return QByteArrayLiteral("0");
    } else if (magnitude < 1e-4 || magnitude > exactIntegers) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    }
    return QByteArray(buffer, result.ptr - buffer);
}

// ---- Paths ----------------------------------------------------------------------------------

QString DaemonPath::text() const
{
    QVarLengthArray<const DaemonPath *, 16> chain;
    for (const DaemonPath *p = this; p && p->m_parent; p = p->m_parent)
        chain.append(p);
    if (chain.isEmpty())
        return QStringLiteral("the value");
    QString out;
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        const DaemonPath *p = chain[i];
        if (p->m_index >= 0) {
            out += QStringLiteral("[%1]").arg(p->m_index);
        } else {
            if (!out.isEmpty())
                out += QLatin1Char('.');
            // A step that is not an index carries its name either as a Latin-1 literal or as a
            // QString; m_name is read only when m_field is null.
            out += p->m_field ? QString::fromLatin1(p->m_field) : *p->m_name;
        }
    }
    return out;
}

// Throws on every call. The readers depend on this: after a failed check they go on to convert the
// value without an else. The path text is built only here, so a successful read does not pay for
// it.
void DaemonPath::fail(const QString &problem) const
{
    throw DecodeError(QStringLiteral("%1: %2").arg(text(), problem));
}

static const char *kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a truth value";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    // DaemonObject::member returns Undefined for an absent member, so its absence is reported as
    // "found nothing", distinct from "found null".
    return "nothing";
}

void DaemonPath::typeMismatch(const char *expected, const QJsonValue &found) const
{
    fail(QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), QLatin1StringView(kindName(found))));
}

// ---- Reading --------------------------------------------------------------------------------

namespace daemonjson {

// Returns an equal string that may share its buffer with earlier ones, so texts repeated across
// many records need not each hold their own copy.
QString shared(QString text)
{
    // A small table of recent short strings by hash: bounded, never searched, an old string
    // simply gives way to a new one with the same slot.
    static constexpr qsizetype longest = 40;
    // Must stay a power of two, since the slot is picked with the mask `slots - 1`.
    static constexpr size_t slots = 4096;
    if (text.size() > longest || text.isEmpty())
        return text;
    // One table per thread, so no lock is needed.
    thread_local std::unique_ptr<QString[]> table(new QString[slots]);
    QString &slot = table[qHash(text) & (slots - 1)];
    if (slot == text)
        return slot;
    slot = text;
    return text;
}

QString string(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isString())
        path.typeMismatch("a string", value);
    return shared(value.toString());
}

bool boolean(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isBool())
        path.typeMismatch("true or false", value);
    return value.toBool();
}

qint64 integer(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isDouble())
        path.typeMismatch("a whole number", value);
    // toInteger gives its default only when the number is not a whole number in range, so two
    // different defaults agree exactly when the value is one.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d)
            path.fail(QStringLiteral("number out of range"));
        path.fail(QStringLiteral("expected a whole number, found a fraction"));
    }
    return a;
}

double number(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isDouble())
        path.typeMismatch("a number", value);
    const double d = value.toDouble();
    if (!std::isfinite(d))
        path.fail(QStringLiteral("number out of range"));
    return d;
}

Date date(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isString())
        path.typeMismatch("a date text", value);
    const QString text = value.toString();
    const auto parsed = parseDaemonDate(text);
    // Only the first 64 characters are quoted, which keeps a huge text out of the error message.
    if (!parsed)
        path.fail(QStringLiteral("not an ISO 8601 date and time: \"%1\"").arg(text.left(64)));
    return *parsed;
}

QJsonArray array(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isArray())
        path.typeMismatch("an array", value);
    path.enterContainer();
    return value.toArray();
}

QJsonObject object(const QJsonValue &value, const DaemonPath &path)
{
    if (!value.isObject())
        path.typeMismatch("an object", value);
    path.enterContainer();
    return value.toObject();
}

// Keys are data here and stay exactly as sent, unlike the member names in DaemonObject. A value
// that is not a string fails with its own key in the path.
StringMap stringMap(const QJsonValue &value, const DaemonPath &path)
{
    const QJsonObject members = object(value, path);
    StringMap out;
    for (auto it = members.begin(); it != members.end(); ++it) {
        const QString name = it.key();
        out.insert(name, string(it.value(), path.member(name)));
    }
    return out;
}

} // namespace daemonjson

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// camelCaseKey for an ASCII name, written into `out` without allocating for usual lengths.
void asciiCamelCase(QStringView name, QVarLengthArray<char, 40> &out)
{
    const qsizetype size = name.size();
    qsizetype first = 0;
    while (first < size && name.at(first) == u'_')
        ++first;
    qsizetype last = size - 1;
    while (last > first && name.at(last) == u'_')
        --last;
    bool inner = false;
    // Looks for an underscore between the outer ones. Without one the name is copied unchanged,
    // capitals included, just as camelCaseKey does for a single piece.
    for (qsizetype i = first; i <= last && first < size; ++i)
        inner = inner || name.at(i) == u'_';
    if (!inner || first == size) {
        for (qsizetype i = 0; i < size; ++i)
            out.append(char(name.at(i).unicode()));
        return;
    }
    for (qsizetype i = 0; i < first; ++i)
        out.append('_');
    bool firstPiece = true;
    bool pieceStart = true;
    for (qsizetype i = first; i <= last; ++i) {
        const char c = char(name.at(i).unicode());
        if (c == '_') {
            // Only an underscore that ends a piece moves on from the first one, so repeated
            // underscores act as one: "base__url" gives "baseUrl".
            if (!pieceStart)
                firstPiece = false;
            pieceStart = true;
            continue;
        }
        out.append(firstPiece ? asciiLower(c) : (pieceStart ? asciiUpper(c) : asciiLower(c)));
        pieceStart = false;
    }
    for (qsizetype i = last + 1; i < size; ++i)
        out.append('_');
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return false;
    }
    return true;
}

} // namespace

// Converts all keys once, up front, so that lookups compare finished names. ASCII keys go into a
// small inline buffer, and others are kept as a QString with `wide` set.
DaemonObject::DaemonObject(const QJsonValue &value, const DaemonPath &path) : m_path(path)
{
    const QJsonObject object = daemonjson::object(value, path);
    m_members.resize(object.size());
    qsizetype i = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++i) {
        Member &m = m_members[i];
        const QString key = it.key();
        if (isAscii(key)) {
            asciiCamelCase(key, m.name);
        } else {
            m.wide = true;
            m.wideName = camelCaseKey(key);
        }
        m.value = it.value();
    }
}

// Expects the camelCase name, and finds the member whether it was sent as "base_url" or "baseUrl".
// If both are present, the one that comes first in the object's order wins. Undefined means
// absent, which callers can tell from a JSON null.
QJsonValue DaemonObject::member(QLatin1StringView field) const
{
    for (const Member &m : m_members) {
        if (m.wide) {
            // The sizes are compared first, so memcmp never reads past the shorter name.
            if (m.wideName == field)
                return m.value;
        } else if (m.name.size() == field.size() && std::memcmp(m.name.constData(), field.data(), field.size()) == 0) {
            return m.value;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

// ---- Writing --------------------------------------------------------------------------------

QJsonValue daemonWrite(const QString &value)
{
    return QJsonValue(value);
}
QJsonValue daemonWrite(bool value)
{
    return QJsonValue(value);
}
// Hands QJsonValue the integer itself; going through double would round values beyond 2^53.
QJsonValue daemonWrite(qint64 value)
{
    return QJsonValue(value);
}
QJsonValue daemonWrite(double value)
{
    return QJsonValue(value);
}
// The keys of a map are written as they stand, with no change to snake_case. The same holds for
// the map of JSONValue below.
QJsonValue daemonWrite(const StringMap &value)
{
    QJsonObject out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}
QJsonValue daemonWrite(const QStringList &value)
{
    return QJsonArray::fromStringList(value);
}
QJsonValue daemonWrite(const QMap<QString, JSONValue> &value)
{
    QJsonObject out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.insert(it.key(), it.value().toJson());
    return out;
}

// ---- The coders -----------------------------------------------------------------------------

QJsonValue DaemonJSONDecoder::parse(const QByteArray &utf8) const
{
    qsizetype first = 0;
    while (first < utf8.size()
           && (utf8.at(first) == ' ' || utf8.at(first) == '\t' || utf8.at(first) == '\n' || utf8.at(first) == '\r'))
        ++first;
    const bool container = first < utf8.size() && (utf8.at(first) == '{' || utf8.at(first) == '[');
    QJsonParseError error;
    if (container) {
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error == QJsonParseError::NoError)
            return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    } else {
        // A scalar document: read it as the one element of an array.
        QByteArray wrapped;
        wrapped.reserve(utf8.size() + 2);
        wrapped.append('[').append(utf8).append(']');
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
        // The size test refuses what only the brackets made valid: empty input becomes "[]" with
        // no element, and "1,2" becomes an array of two.
        if (error.error == QJsonParseError::NoError && doc.array().size() == 1)
            return doc.array().at(0);
        // Parsing succeeded but the count was wrong, so an error is set for the exception below to
        // describe.
        if (error.error == QJsonParseError::NoError)
            error.error = QJsonParseError::IllegalValue;
    }
    throw DecodeError(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
}

namespace {

void writeString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char ch : utf8) {
        // A plain char may be signed. Bytes from 0x80 up would then be negative, pass the test for
        // control characters and index `hex` below its start.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

// Appends compact JSON with no white space, calling itself for nested values, so the depth of the
// recursion follows the nesting of the value.
void writeValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // JSON has no word for Undefined, so it is written as null and the output stays valid.
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        const QCborValue number = QCborValue::fromJsonValue(value);
        // Integers are printed as plain digits. Everything else goes to daemonNumberText, which
        // may throw.
        if (number.isInteger())
            out.append(QByteArray::number(number.toInteger()));
        else
            out.append(daemonNumberText(value.toDouble()));
        break;
    }
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue &item : value.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, item);
        }
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        out.append('{');
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, it.key());
            out.append(':');
            writeValue(out, it.value());
        }
        out.append('}');
        break;
    }
    }
}

} // namespace

// The bytes are collected in a local array, so when a number throws EncodeError the caller gets no
// partial text.
QByteArray DaemonJSONEncoder::encode(const QJsonValue &value) const
{
    QByteArray out;
    writeValue(out, value);
    return out;
}
