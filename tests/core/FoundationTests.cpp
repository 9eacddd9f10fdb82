#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/Json.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QJsonObject obj(const char *text)
{
    return json::parse(QByteArray(text)).toObject();
}

TEST(Json, RequiredOptionalAndTypes)
{
    const auto o = obj(R"({"s":"x","n":3,"f":1.5,"b":true,"z":null,"list":["a","b"],"big":70000})");
    EXPECT_EQ(json::required<QString>(o, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::required<int>(o, "n"), 3);
    EXPECT_EQ(json::required<double>(o, "f"), 1.5);
    EXPECT_TRUE(json::required<bool>(o, "b"));
    EXPECT_EQ(json::required<QStringList>(o, "list"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(json::optional<QString>(o, "z").has_value());
    EXPECT_FALSE(json::optional<QString>(o, "missing").has_value());

    EXPECT_THROW(json::required<QString>(o, "missing"), DecodeError);
    EXPECT_THROW(json::required<QString>(o, "z"), DecodeError);
    EXPECT_THROW(json::required<QString>(o, "n"), DecodeError);
    EXPECT_THROW(json::optional<bool>(o, "s"), DecodeError);
    EXPECT_THROW(json::required<int>(o, "f"), DecodeError);        // a fraction is no whole number
    EXPECT_THROW(json::required<quint16>(o, "big"), DecodeError);  // out of range
    EXPECT_THROW(json::required<QStringList>(obj(R"({"l":["a",1]})"), "l"), DecodeError);
}

TEST(Json, UuidTextIsStrictAndUpperCase)
{
    const QString lower = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    const auto id = parseUuid(lower);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(uuidText(*id), lower.toUpper());
    EXPECT_EQ(parseUuid(lower.toUpper()), id);
    for (const char *bad : {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "3f2504e04f8911d39a0c0305e82c3301",
                            "3f2504e0-4f89-11d3-9a0c-0305e82c330", "zf2504e0-4f89-11d3-9a0c-0305e82c3301", ""})
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Json, DatesKeepTheirFraction)
{
    const auto o = obj(R"({"d":718372800.123456789})");
    const Date d = json::required<Date>(o, "d");
    EXPECT_DOUBLE_EQ(d.secondsSinceReferenceDate, 718372800.123456789);
    QJsonObject out;
    json::put(out, "d", d);
    EXPECT_EQ(json::required<Date>(out, "d"), d);
    // 2001-01-01T00:00:00Z is the reference date.
    EXPECT_EQ(Date::fromReference(0).toQDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_THROW(json::required<Date>(obj(R"({"d":"2001-01-01"})"), "d"), DecodeError);
}

TEST(Json, OptionalMembersAreLeftOutWhenWriting)
{
    QJsonObject out;
    json::put(out, "a", std::optional<QString>());
    json::put(out, "b", std::optional<QString>(QStringLiteral("x")));
    EXPECT_FALSE(out.contains(QStringLiteral("a")));
    EXPECT_EQ(out.value(QStringLiteral("b")).toString(), QStringLiteral("x"));
}

TEST(Json, ParseRejectsBrokenTextAndReadsScalars)
{
    EXPECT_THROW(json::parse("{\"a\":"), DecodeError);
    EXPECT_EQ(json::parse("42").toInt(), 42);
    EXPECT_EQ(json::compact(QJsonValue(QStringLiteral("x"))), QByteArray("\"x\""));
}

TEST(Errors, OnlyADaemonsErrorReplyHasADaemonCode)
{
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(CoreError::daemonError(-32601, QStringLiteral("no")))), -32601);
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(CoreError::failed(QStringLiteral("no")))), std::nullopt);
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(std::runtime_error("no"))), std::nullopt);
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(42)), std::nullopt);
    EXPECT_EQ(daemonErrorCode(std::exception_ptr()), std::nullopt);
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
}

TEST(Files, AtomicWriteCreatesFoldersAndUnreadableFilesMoveAside)
{
    const QString path = testing_support::home() + QStringLiteral("/atomic/deep/file.json");
    writeFileAtomically(path, "[1]");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[1]"));
    f.close();

    const QString aside = moveAsideUnreadable(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.contains(QStringLiteral("file.json.unreadable-")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_TRUE(moveAsideUnreadable(path).isEmpty());
}

TEST(Files, PathsFollowVantleHome)
{
    EXPECT_TRUE(AppPaths::appSupport().startsWith(testing_support::home()));
    EXPECT_TRUE(AppPaths::caches().startsWith(testing_support::home()));
    EXPECT_TRUE(AppPaths::config().startsWith(testing_support::home()));
    const QFileInfo temp(AppPaths::privateTemp());
    EXPECT_TRUE(temp.isDir());
    EXPECT_EQ(temp.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

} // namespace
