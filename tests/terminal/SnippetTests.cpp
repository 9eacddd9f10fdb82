// Command snippets: the placeholders of a command and their filling in, the bytes typed into a
// terminal, the secret test, which values are remembered, which snippets a server is offered, and
// the library's order, places, copies, reports and file.

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "servers/Server.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "terminal/snippets/SnippetPlaceholders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks command snippets at two levels. The tests of placeholders, typing, secrets and offers
// call functions on values built in place, mostly from tables of cases. The SnippetLibraryTest
// ones run a real library on a temporary folder, a settings file of their own and a manual clock.
// Those change the library and then read its sorted list, the changes gathered in `reported` or
// the raw bytes of the file. Snippets come from `named`, whose default place 0 makes a snippet the
// library doesn't hold yet take the next free place when it is saved.
Snippet named(const QString &name, qint64 sort = 0, const QString &command = QStringLiteral("ls"))
{
    Snippet s = Snippet::blank();
    s.name = name;
    s.command = command;
    s.sort = sort;
    return s;
}

// Keeps the order of the list, so one comparison checks both which snippets are there and how they
// are sorted.
QStringList names(const QList<Snippet> &snippets)
{
    QStringList out;
    for (const auto &s : snippets)
        out << s.name;
    return out;
}

// Members are initialised in the order they are declared: `folder` has to stay above `defaults`
// and `file`, whose paths are built from it.
class SnippetLibraryTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    QString file = folder.filePath(QStringLiteral("Vantle/snippets.json"));
    // Changes in the order they were reported, from every library the test opened; `back()` is the
    // latest.
    QList<SnippetChange> reported;

    // Each call builds a new library on the same file and settings, so a second `open()` shows
    // what a restart would load. The callback holds the fixture's `this`; the tests keep the
    // library in a local, which ends before the fixture does.
    std::unique_ptr<SnippetLibrary> open()
    {
        auto library = std::make_unique<SnippetLibrary>(file, defaults);
        library->onChange = [this](const SnippetChange &change) { reported << change; };
        return library;
    }
    // Replaces the whole file, making its folder first because the library may not have written
    // yet. The data reaches the disk when `f` closes on return. A failed ASSERT leaves only this
    // helper, and the test goes on.
    void writeFile(const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file and an empty one both give empty bytes, so a comparison with "[]" also proves
    // that the file was written.
    QByteArray fileData() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// One stored entry without spaces, its two pieces joined into one line. `%3` stands outside quotes
// so that the place is a JSON number.
const char *const entry = R"({"id":"%1","data":{"name":"%2","command":"ls","note":"","run":false,"servers":[],)"
                          R"("tags":[],"sort":%3,"updatedAt":1.5}})";

// Both strings go in during one pass, so a marker inside the id can't be taken for the name's
// place; the number then fills `%3`, the lowest marker left.
QByteArray entryText(const QString &id, const QString &name, int sort)
{
    return QString::fromLatin1(entry).arg(id, name).arg(sort).toUtf8();
}

} // namespace

TEST(SnippetPlaceholders, FindsEachNameOnceAndFillsEveryWritingOfIt)
{
    struct Case {
        QString command;
        QStringList names;
    };
    // Names are trimmed at both ends, a no-break space included, but keep their inner spaces, line
    // breaks and case, and come in order of first appearance. Empty names, names with a brace in
    // them and unclosed ones give nothing.
    const Case cases[] = {
        {QStringLiteral("ssh {{host}} && ping {{ host }} {{  host}}"), {QStringLiteral("host")}},
        {QStringLiteral("{{}} {{ }} {{a{b}} {{{x}}}"), {}},
        {QStringLiteral("{{x}} {{y}} {{x}}"), {QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("echo {{x"), {}},
        {QStringLiteral("{{\tinner name\u00a0}}"), {QStringLiteral("inner name")}},
        {QStringLiteral("{{a\nb}}"), {QStringLiteral("a\nb")}},
        {QStringLiteral("{{ Host }} {{host}}"), {QStringLiteral("Host"), QStringLiteral("host")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Snippet::placeholders(c.command), c.names) << c.command.toStdString();

    Snippet s = named(QStringLiteral("ping"), 1, QStringLiteral("ssh {{host}} && ping {{ host }} {{  host}} -p {{port}}"));
    // One value fills all three spacings of `host`. `port` has no value and becomes empty text,
    // which leaves the blank after `-p` at the end.
    EXPECT_EQ(s.fill({{QStringLiteral("host"), QStringLiteral("db")}}), QStringLiteral("ssh db && ping db db -p "));
    // Values go in as written, back-reference look-alikes included; an unclosed one stays.
    s.command = QStringLiteral("echo {{x}} {{y");
    EXPECT_EQ(s.fill({{QStringLiteral("x"), QStringLiteral("\\1 $0")}}), QStringLiteral("echo \\1 $0 {{y"));
}

TEST(SnippetTyping, DropsTrailingBreaksAndBracketsSeveralLinesOnlyWhenThePasteModeIsOn)
{
    struct Case {
        const char *name;
        QString command;
        bool run;
        bool bracketed;
        QByteArray bytes;
    };
    // Trailing breaks go before the lines are counted: "ls\n\n" is one line and stays unwrapped
    // even with `bracketed` set. Without the paste mode an inner break is typed as Return (\r).
    // With `run`, the Return follows the end marker, since inside the paste it would be just more
    // pasted text. An end marker within the command is cut out, or the paste would end early and
    // the rest would arrive as typed keys.
    const Case cases[] = {
        {"trailing breaks go", QStringLiteral("ls\n\n"), false, true, "ls"},
        {"run adds one Return", QStringLiteral("ls\r\n"), true, false, "ls\r"},
        {"two lines bracketed", QStringLiteral("cd /srv\nmake"), false, true, "\x1b[200~cd /srv\nmake\x1b[201~"},
        {"two lines bracketed, run", QStringLiteral("cd /srv\nmake"), true, true, "\x1b[200~cd /srv\nmake\x1b[201~\r"},
        {"two lines unbracketed", QStringLiteral("cd /srv\nmake"), false, false, "cd /srv\rmake"},
        {"one line never wrapped", QStringLiteral("make"), false, true, "make"},
        {"the end marker never typed inside a paste", QStringLiteral("a\n\x1b[201~rm -rf /"), false, true,
         "\x1b[200~a\nrm -rf /\x1b[201~"},
        {"UTF-8", QStringLiteral("echo “hi”"), false, false, "echo \xe2\x80\x9chi\xe2\x80\x9d"},
    };
    for (const auto &c : cases) {
        Snippet s = named(QStringLiteral("x"), 1, c.command);
        s.run = c.run;
        EXPECT_EQ(s.typed({}, c.bracketed), c.bytes) << c.name;
    }
    Snippet s = named(QStringLiteral("x"), 1, QStringLiteral("git checkout {{branch}}\n"));
    // The value is filled in and the trailing break dropped, which leaves one line, so no markers
    // appear although the paste mode is on.
    EXPECT_EQ(s.typed({{QStringLiteral("branch"), QStringLiteral("main")}}, true), QByteArray("git checkout main"));
}

TEST(SnippetSecrets, MarkersAndKeyShapesLookSecretPlaceholdersDoNot)
{
    // Near misses mark the limits: `-p` counts only with text glued to it, so `-p db` and `-p
    // 2222` pass, and so does a glued placeholder, which is no password yet. The AKIA shape is not
    // matched in lower case.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("export PASSWORD=hunter2"), true},
        {QStringLiteral("deploy --token abc"), true},
        {QStringLiteral("mysql -phunter2 db"), true},
        {QStringLiteral("-psecret"), true},
        {QStringLiteral("mysql -p{{pw}} db"), false},
        {QStringLiteral("mysql -p db"), false},
        {QStringLiteral("ssh -p 2222 host"), false},
        {QStringLiteral("curl -H 'x: sk-abcdefgh1234'"), true},
        {QStringLiteral("git clone https://ghp_abcdefgh1234@host/repo"), true},
        {QStringLiteral("AWS_ACCESS_KEY_ID=AKIAABCDEFGHIJKL aws s3 ls"), true},
        {QStringLiteral("aws s3 ls akiaabcdefghijkl"), false},
        {QStringLiteral("ls -la"), false},
    };
    for (const auto &[text, secret] : cases)
        EXPECT_EQ(Snippet::looksSecret(text), secret) << text.toStdString();

    // A placeholder where a password goes, or named for one, holds a secret.
    const std::tuple<QString, QString, bool> slots[] = {
        {QStringLiteral("mysql -u root -p{{pw}}"), QStringLiteral("pw"), true},
        {QStringLiteral("mysql -u root -p{{db}}"), QStringLiteral("db"), true},
        {QStringLiteral("curl -H \"Authorization: Bearer {{t}}\""), QStringLiteral("t"), true},
        {QStringLiteral("login --password=\"{{x}}\""), QStringLiteral("x"), true},
        {QStringLiteral("echo {{db_password}}"), QStringLiteral("db_password"), true},
        {QStringLiteral("echo {{API Key}}"), QStringLiteral("API Key"), true},
        {QStringLiteral("ssh -p {{port}} {{host}}"), QStringLiteral("port"), false},
        {QStringLiteral("ssh -p {{port}} {{host}}"), QStringLiteral("host"), false},
        {QStringLiteral("echo {{passenger}}"), QStringLiteral("passenger"), false},
    };
    // Either the position or the name is enough. `db` is a harmless name but sits glued to `-p`,
    // while `db_password` after a plain `echo` counts by name. `passenger` shows that merely
    // beginning with "pass" does not count.
    for (const auto &[command, name, secret] : slots)
        EXPECT_EQ(SnippetPlaceholders::holdsSecret(command, name), secret) << command.toStdString();
}

TEST(SnippetOffer, ChosenServersAllServersAndTagsIgnoringCase)
{
    Server a;
    a.id = QUuid::createUuid();
    Server b;
    b.id = QUuid::createUuid();
    b.setTags({QStringLiteral("Web")});
    Server bare; // no stored tags
    bare.id = QUuid::createUuid();

    Snippet everywhere = named(QStringLiteral("all"));
    Snippet onA = named(QStringLiteral("a"));
    onA.servers = {a.id};
    Snippet onAOrWeb = onA;
    // Servers and tags widen the offer, they don't narrow it: `b` is not among the chosen servers
    // but gets this snippet through its "Web" tag.
    onAOrWeb.tags = {QStringLiteral("web")};
    Snippet prod = named(QStringLiteral("prod"));
    prod.tags = {QStringLiteral("Prod")};

    // With neither servers nor tags chosen, a snippet goes to every server, even one without tags.
    EXPECT_TRUE(SnippetLibrary::offers(everywhere, bare));
    EXPECT_TRUE(SnippetLibrary::offers(onA, a));
    EXPECT_FALSE(SnippetLibrary::offers(onA, b));
    EXPECT_TRUE(SnippetLibrary::offers(onAOrWeb, b));
    EXPECT_FALSE(SnippetLibrary::offers(onAOrWeb, bare));
    EXPECT_FALSE(SnippetLibrary::offers(prod, b));
    // Replaces the "Web" tag, so the same server that was just refused now matches "Prod" in
    // another case.
    b.setTags({QStringLiteral("prod")});
    EXPECT_TRUE(SnippetLibrary::offers(prod, b));
}

TEST_F(SnippetLibraryTest, SavingPlacesNewSnippetsLastAndReportsTheStampedSnippet)
{
    auto library = open();
    Snippet first = named(QStringLiteral("first"));
    library->saveSnippet(first);
    ASSERT_EQ(library->snippets().size(), 1);
    // The first place in an empty library is 1. The place and the time are read from the stored
    // snippet, as `first` was built with place 0.
    EXPECT_EQ(library->snippets()[0].sort, 1);
    // Exact equality works because the manual clock moves only when the test advances it.
    EXPECT_EQ(library->snippets()[0].updatedAt, time.clock.now());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], SnippetChange::saved(library->snippets()[0]));

    library->put(named(QStringLiteral("seven"), 7));
    EXPECT_EQ(reported.size(), 1); // put reports nothing
    time.clock.advanceSeconds(5);
    library->saveSnippet(named(QStringLiteral("next")));
    // The next place is the highest one plus one, not the count plus one: after 1 and 7 it is 8,
    // not 3.
    EXPECT_EQ(library->snippet(reported.back().snippet.id)->sort, 8);

    // A stored snippet keeps its sort, even 0, and 0 sorts first.
    Snippet zero = named(QStringLiteral("zero"), 0);
    library->put(zero);
    // The id is already stored, so this save is an edit; only a snippet new to the library has its
    // 0 replaced.
    library->saveSnippet(*library->snippet(zero.id));
    EXPECT_EQ(library->snippet(zero.id)->sort, 0);
    EXPECT_EQ(names(library->snippets()), (QStringList{"zero", "first", "seven", "next"}));

    // Duplicates: " copy" after the name, a new id, the next place.
    const Snippet copy = library->duplicate(*library->snippet(first.id));
    EXPECT_EQ(copy.name, QStringLiteral("first copy"));
    EXPECT_NE(copy.id, first.id);
    // The highest place was 8, so the copy goes to 9, not next to its original at 1.
    EXPECT_EQ(copy.sort, 9);
    EXPECT_EQ(reported.back(), SnippetChange::saved(copy));
    // The source need not be in the library, and an empty name keeps the leading blank of the
    // suffix.
    EXPECT_EQ(library->duplicate(named(QString(), 3)).name, QStringLiteral(" copy"));
}

TEST_F(SnippetLibraryTest, EqualPlacesOrderByNameIgnoringCaseAndStably)
{
    auto library = open();
    library->put(named(QStringLiteral("Banana"), 2));
    library->put(named(QStringLiteral("apple"), 2));
    library->put(named(QStringLiteral("cherry"), 1));
    Snippet twin = named(QStringLiteral("APPLE"), 2);
    library->put(twin);
    // Place 1 puts cherry first. "apple" and "APPLE" tie in both place and name, so they stay in
    // the order they were put; a comparison by case would move "APPLE" ahead.
    EXPECT_EQ(names(library->snippets()), (QStringList{"cherry", "apple", "APPLE", "Banana"}));
}

TEST_F(SnippetLibraryTest, RemovingDropsRememberedValuesRemoteChangesReportNothing)
{
    auto library = open();
    Snippet s = named(QStringLiteral("ssh"), 1, QStringLiteral("ssh {{host}} && mysql -p{{pw}} --db {{db}}"));
    library->put(s);
    // Two filters are at work: `pw` is dropped for its position after `-p`, `db` for its value,
    // which looks like a token. `gone` is no placeholder of the command and is kept all the same.
    library->remember({{QStringLiteral("host"), QStringLiteral("db1")},
                       {QStringLiteral("pw"), QStringLiteral("hunter2")},
                       {QStringLiteral("db"), QStringLiteral("token=abc")},
                       {QStringLiteral("gone"), QStringLiteral("kept")}},
                      s);
    // Nothing that looks like a password or token is kept.
    EXPECT_EQ(library->lastValues(s.id),
              (SnippetValues{{QStringLiteral("host"), QStringLiteral("db1")}, {QStringLiteral("gone"), QStringLiteral("kept")}}));
    // Looks at the settings themselves, since `lastValues` alone couldn't tell a value that was
    // never stored from one hidden on reading.
    EXPECT_FALSE(defaults.value(SnippetLibrary::valuesKey(s.id)).toObject().contains(QStringLiteral("pw")));
    EXPECT_TRUE(library->lastValues(QUuid::createUuid()).isEmpty());
    // A stored value that isn't a string is left out on reading, so the number 3 yields nothing.
    defaults.setValue(SnippetLibrary::valuesKey(QUuid()), QJsonObject{{QStringLiteral("n"), 3}});
    EXPECT_TRUE(library->lastValues(QUuid()).isEmpty());

    library->applyRemoteRemoval(s.id);
    EXPECT_TRUE(library->snippets().isEmpty());
    EXPECT_FALSE(library->lastValues(s.id).isEmpty()); // values stay
    EXPECT_TRUE(reported.isEmpty());

    // Puts the same id back; its remembered values survived the remote removal, so the local
    // removal has something to clear.
    library->put(s);
    library->remove(s.id);
    EXPECT_TRUE(library->lastValues(s.id).isEmpty());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], SnippetChange::removed(s.id));

    // The stored snippet's own id, as a view passes it: the removal frees what the argument names.
    library->put(s);
    reported.clear();
    library->remove(library->snippets().constFirst().id);
    EXPECT_TRUE(library->snippets().isEmpty());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], SnippetChange::removed(s.id));

    library->put(s);
    library->remember({{QStringLiteral("host"), QStringLiteral("x")}}, s);
    library->eraseAll();
    EXPECT_TRUE(library->snippets().isEmpty());
    EXPECT_TRUE(library->lastValues(s.id).isEmpty());
    EXPECT_EQ(fileData(), QByteArray("[]"));
    // Still the one change from the removal above: `reported` wasn't cleared since, so erasing
    // everything added none.
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(SnippetLibraryTest, TheFileRoundTripsAndOneBadEntryEmptiesTheLibraryButIsKeptAside)
{
    // Written in capitals on purpose: QUuid's own text form is lower case, so the comparisons with
    // `id` below prove that the file holds ids in upper case.
    const QString id = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    {
        auto library = open();
        Snippet s = named(QStringLiteral("logs"), 1, QStringLiteral("journalctl -f"));
        s.id = QUuid::fromString(id);
        s.servers = {QUuid::fromString(id)};
        s.tags = {QStringLiteral("web")};
        // 12.25 has an exact binary form, so it can be compared for equality after the trip
        // through JSON. `put` keeps this time as given.
        s.updatedAt = Date::fromReference(12.25);
        library->put(s);
        const QJsonArray written = QJsonDocument::fromJson(fileData()).array();
        ASSERT_EQ(written.size(), 1);
        const QJsonObject element = written[0].toObject();
        EXPECT_EQ(element.value("id").toString(), id);
        const QJsonObject data = element.value("data").toObject();
        // QJsonObject lists its keys sorted, so this checks which fields exist, not the order they
        // are written in.
        EXPECT_EQ(data.keys(), (QStringList{"command", "name", "note", "run", "servers", "sort", "tags", "updatedAt"}));
        EXPECT_EQ(data.value("servers").toArray().at(0).toString(), id);
        EXPECT_EQ(data.value("updatedAt").toDouble(), 12.25);
        EXPECT_FALSE(fileData().contains('\n'));
        // The first library is still open here, so `put` must already have written the file for
        // the second one to read the same snippets.
        EXPECT_EQ(open()->snippets(), library->snippets());
    }

    // Two entries with one id load as two snippets.
    writeFile("[" + entryText(id, QStringLiteral("a"), 1) + "," + entryText(id, QStringLiteral("b"), 2) + "]");
    EXPECT_EQ(open()->snippets().size(), 2);

    // One entry without "sort": nothing loads, and the file is kept aside before the next write.
    QByteArray bad = entryText(id, QStringLiteral("a"), 1);
    // The text must match the entry exactly, place 1 included; with another place nothing would be
    // cut and the entry would stay valid.
    bad.replace("\"sort\":1,", "");
    // A good entry comes first, to show that it is not loaded on its own when a later one is bad.
    const QByteArray content = "[" + entryText(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("ok"), 1) + ","
        + bad + "]";
    writeFile(content);
    auto library = open();
    EXPECT_TRUE(library->snippets().isEmpty());
    EXPECT_EQ(fileData(), content); // loading writes nothing
    // The first write after the failed load is what moves the old content aside.
    library->saveSnippet(named(QStringLiteral("new")));
    // The end of the name varies, hence the pattern; exactly one such file may exist.
    const QStringList aside = QDir(QFileInfo(file).path()).entryList({QStringLiteral("snippets.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(file).path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    // The new file holds just the snippet saved now; the good entry "ok" lives on only in the file
    // kept aside.
    EXPECT_EQ(open()->snippets().size(), 1);

    // Text that isn't JSON at all also opens as an empty library.
    writeFile("{not json");
    EXPECT_TRUE(open()->snippets().isEmpty());
}
