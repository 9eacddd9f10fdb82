/*
 * Checks the core helpers against real files, threads and processes: JSON decoding, error
 * inspection, atomic writes, file names, single-instance claims and app folders. The JSON tests
 * turn text into objects and read members through typed accessors, which return a value or throw
 * DecodeError. File tests work below the test home folder, where a failed write must leave the
 * earlier content whole. The single-instance tests put two instances on one temporary profile; the
 * later one asks from a second thread while the test thread runs the event loop that lets the
 * first answer.
 */
#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/SafeFileName.h"
#include "core/SaveFailures.h"
#include "core/SingleInstance.h"
#include "FullDisk.h"
#include "core/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Broken text throws in parse, but valid text that is not an object becomes an empty object, so
// its members would then look missing.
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
    // For an optional member, null and missing mean the same: no value. The required reads below
    // throw for both.
    EXPECT_FALSE(json::optional<QString>(o, "z").has_value());
    EXPECT_FALSE(json::optional<QString>(o, "missing").has_value());

    EXPECT_THROW(json::required<QString>(o, "missing"), DecodeError);
    EXPECT_THROW(json::required<QString>(o, "z"), DecodeError);
    EXPECT_THROW(json::required<QString>(o, "n"), DecodeError);
    // Optional forgives absence, not a wrong type: "s" is there but holds a string, so this throws
    // too.
    EXPECT_THROW(json::optional<bool>(o, "s"), DecodeError);
    EXPECT_THROW(json::required<int>(o, "f"), DecodeError);       // a fraction is no whole number
    // 70000 is above 65535, the largest quint16, and must not wrap round to 4464.
    EXPECT_THROW(json::required<quint16>(o, "big"), DecodeError); // out of range
    // One element of the wrong type fails the whole list; it is not skipped or converted.
    EXPECT_THROW(json::required<QStringList>(obj(R"({"l":["a",1]})"), "l"), DecodeError);
}

TEST(Json, UuidTextIsStrictAndUpperCase)
{
    const QString lower = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    const auto id = parseUuid(lower);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(uuidText(*id), lower.toUpper());
    EXPECT_EQ(parseUuid(lower.toUpper()), id);
    // Just the hyphenated form of full length passes. The cases are braces, no hyphens, one digit
    // short, a letter that is no hex digit, and empty text.
    for (const char *bad : {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "3f2504e04f8911d39a0c0305e82c3301",
                            "3f2504e0-4f89-11d3-9a0c-0305e82c330", "zf2504e0-4f89-11d3-9a0c-0305e82c3301", ""})
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Json, DatesKeepTheirFraction)
{
    const auto o = obj(R"({"d":718372800.123456789})");
    const Date d = json::required<Date>(o, "d");
    // Near 718 million, neighbouring doubles lie about 0.0000001 apart, so the last digits of the
    // text are rounded. The comparison allows for a few such steps.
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
    // An empty optional adds no member at all, not a null one.
    json::put(out, "a", std::optional<QString>());
    json::put(out, "b", std::optional<QString>(QStringLiteral("x")));
    EXPECT_FALSE(out.contains(QStringLiteral("a")));
    EXPECT_EQ(out.value(QStringLiteral("b")).toString(), QStringLiteral("x"));
}

TEST(Json, ParseRejectsBrokenTextAndReadsScalars)
{
    EXPECT_THROW(json::parse("{\"a\":"), DecodeError);
    // The top level may be a bare scalar, not just an object or array.
    EXPECT_EQ(json::parse("42").toInt(), 42);
    EXPECT_EQ(json::compact(QJsonValue(QStringLiteral("x"))), QByteArray("\"x\""));
}

TEST(Errors, OnlyADaemonsErrorReplyHasADaemonCode)
{
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(CoreError::daemonError(-32601, QStringLiteral("no")))), -32601);
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(CoreError::failed(QStringLiteral("no")))), std::nullopt);
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(std::runtime_error("no"))), std::nullopt);
    // An exception can be any type. An int is no std::exception, so it needs a handler of its own,
    // and errorText falls back to a fixed text for it.
    EXPECT_EQ(daemonErrorCode(std::make_exception_ptr(42)), std::nullopt);
    // A null exception_ptr must be caught before any rethrow, because rethrowing it is undefined.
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
    // The file has already moved, so a second call finds nothing there and says so with an empty
    // path.
    EXPECT_TRUE(moveAsideUnreadable(path).isEmpty());
}

TEST(Files, AFullDiskKeepsTheFileThatWasThereAndIsReported)
{
    const QString folder = testing_support::home() + QStringLiteral("/full");
    const QString path = folder + QStringLiteral("/servers.json");
    const QByteArray before(3000, 'o');
    writeFileAtomically(path, before);
    QStringList reported;
    QObject::connect(&SaveFailures::shared(), &SaveFailures::failed, &SaveFailures::shared(),
                     [&reported](const QString &name, const QString &) { reported << name; });
    {
        // 12 KB fits the file's buffer, so only the flush at the end meets the full disk.
        testing_support::FullDisk disk(4096);
        // The disk is full until this scope ends, so the checks and the last write below run with
        // room again.
        EXPECT_THROW(writeFileAtomically(path, QByteArray(12 * 1024, 'n')), UserError);
    }
    // The lambda refers to a local list while the shared object outlives this test. Left
    // connected, a later failure would write to a list that no longer exists.
    QObject::disconnect(&SaveFailures::shared(), &SaveFailures::failed, &SaveFailures::shared(), nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the earlier file stays whole";
    EXPECT_EQ(reported, QStringList{QStringLiteral("servers.json")});
    // Hidden is included so that a leftover temporary file with a leading dot would show up as
    // well.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("servers.json")})
        << "nothing written aside is left";
    // Once there is room again, the write goes through.
    writeFileAtomically(path, "[]");
    EXPECT_EQ(QFile(path).size(), 2);
}

TEST(Files, SafeFileNames)
{
    // Control characters, line separators and slashes each become an underscore, while marks that
    // steer text direction are dropped: U+202E would make "fdp.exe" display as "exe.pdf". Leading
    // hyphens are replaced, since a command could take such a name for an option, but inner ones
    // stay. Outer spaces are trimmed, and a name with nothing usable left, or "..", becomes
    // "download".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("two\nlines.txt"), QStringLiteral("two_lines.txt")},
        {QStringLiteral("tab\tand\rreturn"), QStringLiteral("tab_and_return")},
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        {QStringLiteral("\u2067isolated\u2069 \u200Fmark"), QStringLiteral("isolated mark")},
        {QStringLiteral("--help"), QStringLiteral("__help")},
        {QStringLiteral("-"), QStringLiteral("_")},
        {QStringLiteral("a-b-c"), QStringLiteral("a-b-c")},
        {QStringLiteral("  padded  "), QStringLiteral("padded")},
        {QStringLiteral("sep\u2028line"), QStringLiteral("sep_line")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral("caf\u00e9 \U0001F600.png"), QStringLiteral("caf\u00e9 \U0001F600.png")},
        {QStringLiteral(".."), QStringLiteral("download")},
        {QStringLiteral("\u202E"), QStringLiteral("download")},
        {QString(), QStringLiteral("download")},
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(safeFileName(name), safe) << name.toStdString();
}

TEST(SingleInstance, ALaterStartRaisesTheRunningAppAndNeverRunsBesideIt)
{
    QTemporaryDir profile;
    // Held by pointer so that the test can end the running app partway through with reset().
    auto first = std::make_unique<SingleInstance>(profile.path());
    ASSERT_TRUE(first->claim());
    int raised = 0;
    QObject::connect(first.get(), &SingleInstance::raiseRequested, [&raised] { ++raised; });

    SingleInstance second(profile.path());
    EXPECT_FALSE(second.claim()) << "the profile is taken";
    // The later start waits for the answer on its own thread, as its own process would.
    auto asked = std::async(std::launch::async, [&second] { return second.raiseRunning(); });
    // The first instance answers from this thread's event loop, so the loop must run while the
    // request waits; calling get() right away would block it. The zero wait merely polls, and
    // get() below returns at once when the poll succeeded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(raised, 1);

    // A clicked notification is handed over whole, and the window comes forward with it.
    QList<QByteArray> opened;
    QObject::connect(first.get(), &SingleInstance::openRequested, [&opened](const QByteArray &json) { opened.append(json); });
    // In a raw string, \n is a backslash and a letter, not a line break. The bytes must arrive
    // exactly as sent.
    const QByteArray info = R"({"session_id":"chat \n 1"})";
    auto handed = std::async(std::launch::async, [&second, &info] { return second.openInRunning(info); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(opened, QList<QByteArray>{info});
    EXPECT_EQ(raised, 2);

    // So is a clicked link.
    QStringList links;
    QObject::connect(first.get(), &SingleInstance::linkRequested, [&links](const QString &link) { links.append(link); });
    // Percent escapes and a letter outside ASCII show that the link is neither decoded nor encoded
    // again on the way.
    const QString link = QStringLiteral("vantle://pair/v1/?n=Ann%27s%20Phone&o=\u00e9");
    auto linked = std::async(std::launch::async, [&second, &link] { return second.openLinkInRunning(link); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return linked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(linked.get());
    EXPECT_EQ(links, QStringList{link});
    EXPECT_EQ(raised, 3);

    // Another profile is not this one.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claim());
    EXPECT_NE(elsewhere.socketPath(), first->socketPath());

    // Once the app is gone, the next start is the app.
    first.reset();
    // With the first instance gone, no event loop here has to answer, so the call can run on this
    // thread.
    EXPECT_FALSE(second.raiseRunning(500));
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstance, ALockLeftByAnAppThatDiedIsTakenOver)
{
    QTemporaryDir profile;
    // A process that has ended: its id is in the lock, as a crashed app leaves it.
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process.
    if (child == 0)
        ::_exit(0);
    // A failed fork returns -1, and waitpid would take that as any child. Waiting matters too:
    // until it is reaped, an ended process keeps its id and can still look alive.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    SingleInstance app(profile.path());
    QFile lock(app.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The name and host match this process, which leaves the dead process id as the sign that the
    // owner is gone.
    lock.write(QByteArray::number(child) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
               + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_TRUE(app.claim());
}

TEST(Files, PathsFollowVantleHome)
{
    EXPECT_TRUE(AppPaths::appSupport().startsWith(testing_support::home()));
    EXPECT_TRUE(AppPaths::caches().startsWith(testing_support::home()));
    EXPECT_TRUE(AppPaths::config().startsWith(testing_support::home()));
    const QFileInfo temp(AppPaths::privateTemp());
    EXPECT_TRUE(temp.isDir());
    // The mask picks out the bits that must be off: reading by group or others, and writing by
    // others.
    EXPECT_EQ(temp.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

} // namespace
