// The settings store: typed values, files it cannot read, and saves that fail.

#include "HostileStoreFiles.h"
#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testing_support;

namespace {

TEST(Defaults, TypedValuesPersistAndWrongTypesReadAbsent)
{
    const QString path = testing_support::home() + QStringLiteral("/defaults-test/defaults.json");
    {
        // The inner scope ends this store before a second one opens the same path, so the checks
        // below read what reached the file, not what the first store held in memory.
        Defaults d(path);
        d.setBool(QStringLiteral("a.flag"), true);
        d.setString(QStringLiteral("a.text"), QStringLiteral("hi"));
        // The explicit length keeps both bytes; measured as a C string, this text would end at its
        // leading zero and be empty.
        d.setData(QStringLiteral("a.data"), QByteArray("\x00\x01", 2));
        d.setValue(QStringLiteral("a.list"), QJsonArray{1, 2});
    }
    Defaults d(path);
    EXPECT_EQ(d.boolValue(QStringLiteral("a.flag")), true);
    EXPECT_EQ(d.stringValue(QStringLiteral("a.text")), QStringLiteral("hi"));
    EXPECT_EQ(d.dataValue(QStringLiteral("a.data")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(d.arrayValue(QStringLiteral("a.list"))->size(), 2);
    // A value of another type reads as if the key were missing: "a.text" holds a string, so asking
    // for a bool gives an empty optional instead of a converted value or an error.
    EXPECT_FALSE(d.boolValue(QStringLiteral("a.text")).has_value());
    EXPECT_FALSE(d.objectValue(QStringLiteral("a.list")).has_value());
    EXPECT_FALSE(d.stringValue(QStringLiteral("missing")).has_value());
}

TEST(Defaults, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const QString dir = testing_support::home() + QStringLiteral("/defaults-broken");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/defaults.json");
    writeFileAtomically(path, "{not json");
    Defaults d(path);
    EXPECT_FALSE(d.contains(QStringLiteral("x")));
    d.setBool(QStringLiteral("x"), true);
    // The kept file's name ends in a part the test can't predict, so a pattern finds it. The size
    // check then also guards the call to first() below.
    const auto kept = QDir(dir).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    QFile old(dir + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("{not json"));
}

// Collects what is logged while it lives.
class LogCapture {
public:
    // Members are set up in declaration order, so m_lines exists before the handler is installed.
    // One static pointer serves the whole class, so captures must not overlap: the end of an inner
    // one would clear the pointer for the outer one too.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_lines = &m_lines; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // Qt takes a plain function pointer here, which can't carry an object, so the lines reach the
    // live capture through s_lines. Captured messages are not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// A failed ASSERT leaves just this function, not the calling test. The folder is made first
// because QFile::open creates no folders, and the file is closed when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives each test its own folder, removed when the test ends. dir must stay declared before path,
// whose initializer uses it.
class DefaultsFile : public ::testing::Test {
protected:
    QTemporaryDir dir{home() + QStringLiteral("/defaults-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("defaults.json"));
};

class DefaultsHostileFile : public DefaultsFile, public ::testing::WithParamInterface<HostileStoreFile> {};

TEST_P(DefaultsHostileFile, StartsEmptyAndKeepsItAsideBeforeTheFirstWrite)
{
    GetParam().make(path, R"({"app.name":"mine","app.count":3})");
    // Taken before the store opens, so the same snapshot can show both that loading changed
    // nothing and that the entry kept aside is the original one.
    const PathEntry before = entryAt(path);
    Defaults d(path);
    EXPECT_FALSE(d.contains(QStringLiteral("app.name")));
    EXPECT_EQ(entryAt(path), before) << "loading touches nothing";

    d.setBool(QStringLiteral("app.flag"), true);
    EXPECT_EQ(d.saveProblem(), QString());
    const QStringList aside = keptAside(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(entryAt(aside.first()), before);
    // The new file holds the new flag alone; "app.name" and "app.count" stay in the entry kept
    // aside and are not merged in.
    EXPECT_EQ(entryAt(path), (PathEntry{PathEntry::Kind::file, R"({"app.flag":true})"}));

    d.setBool(QStringLiteral("app.other"), true);
    EXPECT_EQ(keptAside(path).size(), 1) << "only the first write keeps a file aside";
}

INSTANTIATE_TEST_SUITE_P(Files, DefaultsHostileFile, ::testing::ValuesIn(hostileStoreFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DefaultsFile, AFileWithoutReadPermissionIsKeptAside)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode bits; the folder, link and pipe cases of the "
                        "hostile-file table stand for a file that cannot be opened";
    for (const QFile::Permissions mode : {QFile::Permissions(QFile::WriteOwner), QFile::Permissions()}) {
        // Each round needs a fresh folder: the first leaves one kept file behind, so the second
        // would otherwise count 2. writeFile creates the folder again.
        QDir(dir.path()).removeRecursively();
        writeFile(path, R"({"app.name":"mine"})");
        ASSERT_TRUE(QFile::setPermissions(path, mode));
        Defaults d(path);
        d.setBool(QStringLiteral("app.flag"), true);
        EXPECT_EQ(d.saveProblem(), QString());
        const QStringList aside = keptAside(path);
        ASSERT_EQ(aside.size(), 1);
        // The kept file still has the mode that made it unreadable, so reading has to be allowed
        // before its content can be compared.
        ASSERT_TRUE(QFile::setPermissions(aside.first(), QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(entryAt(aside.first()).content, R"({"app.name":"mine"})");
        EXPECT_EQ(entryAt(path).content, R"({"app.flag":true})");
    }
}

TEST_F(DefaultsFile, AnUnreadableFileThatCannotBeMovedAsideIsNeverReplacedAndTheUserIsTold)
{
    const QString unmovable = dir.filePath(unmovableName());
    writeFile(unmovable, "{not json");
    Defaults d(unmovable);
    // Counts changes of the problem, not failed saves: 1 after the first failure, still 1 after
    // the second, and 2 when a save works and the text becomes empty.
    QSignalSpy problems(&d, &Defaults::saveProblemChanged);
    d.setBool(QStringLiteral("a"), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("a")), true) << "the change stays in memory";
    EXPECT_FALSE(d.saveProblem().isEmpty());
    EXPECT_EQ(problems.count(), 1);
    d.setBool(QStringLiteral("b"), true);
    EXPECT_EQ(problems.count(), 1) << "the same problem is told once";
    EXPECT_EQ(entryAt(unmovable).content, "{not json");
    EXPECT_TRUE(keptAside(unmovable).isEmpty());

    // Once the file is gone, the next change saves them all.
    QFile::remove(unmovable);
    d.setBool(QStringLiteral("c"), true);
    EXPECT_EQ(d.saveProblem(), QString());
    EXPECT_EQ(problems.count(), 2);
    const Defaults reread(unmovable);
    EXPECT_EQ(reread.boolValue(QStringLiteral("a")), true);
    EXPECT_EQ(reread.boolValue(QStringLiteral("b")), true);
    EXPECT_EQ(reread.boolValue(QStringLiteral("c")), true);
}

TEST_F(DefaultsFile, AFailedSaveIsToldWithoutValuesUntilASaveWorks)
{
    // A file where the folder belongs makes every write fail, also for root.
    writeFile(dir.filePath(QStringLiteral("blocked")), "x");
    const QString blocked = dir.filePath(QStringLiteral("blocked/defaults.json"));
    Defaults d(blocked);
    QSignalSpy problems(&d, &Defaults::saveProblemChanged);
    {
        // The capture spans a single write, so exactly one line is expected, and messages from
        // later steps can't disturb the count.
        LogCapture log;
        d.setString(QStringLiteral("app.token"), QStringLiteral("do-not-log-me"));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_FALSE(log.lines().first().contains(QStringLiteral("do-not-log-me")));
    }
    EXPECT_FALSE(d.saveProblem().isEmpty());
    EXPECT_FALSE(d.saveProblem().contains(QStringLiteral("do-not-log-me")));
    EXPECT_EQ(problems.count(), 1);

    QFile::remove(dir.filePath(QStringLiteral("blocked")));
    // Saving another key writes the token as well, since the value that failed to save was kept in
    // memory.
    d.setBool(QStringLiteral("app.flag"), true);
    EXPECT_EQ(d.saveProblem(), QString());
    EXPECT_EQ(problems.count(), 2);
    EXPECT_EQ(Defaults(blocked).stringValue(QStringLiteral("app.token")), QStringLiteral("do-not-log-me"));
}

} // namespace
