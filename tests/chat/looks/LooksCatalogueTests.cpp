// The signed looks catalogue: its verdicts, the merge into a sprite, the sprite in use at
// launch, the daily check and the installing of a download; and the real signature check.

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksFile.h"
#include "chat/looks/LooksUpdater.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/LooksSignature.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

using namespace LooksFile;

namespace {

// Follows a looks catalogue from signed bytes to the sprite in use: verdict accepts or refuses it,
// merge adds its items to a sprite, LooksUpdater fetches, checks and installs it, and
// currentSprite takes an installed pair at launch. The verdict and updater tests swap the
// signature check for a plain string comparison, so that each refusal can be tried with readable
// JSON. One test runs the real check with a key pair made on the spot. The updater tests use a
// manual clock and canned answers, so nothing goes over the network.
const QByteArray builtIn = R"({"colors": {"k": "#000000"}, "roles": {"m": "body"},
    "accessories": {"hat": {"cap": {}}, "scarf": {"red": {}}}})";

// Holds the fields an item needs to be read; the verdict table shows that one with a title alone
// makes the catalogue unreadable.
const char *item = R"({"title": "T", "x": 0, "y": 0, "rows": ["x"]})";

// Puts extra members as raw JSON text behind a fixed schema 1 and version 5. The comma is added
// only when there are members, since a trailing one would make the JSON invalid.
QByteArray catalogue(const QByteArray &members)
{
    return "{\"schema\": 1, \"version\": 5" + (members.isEmpty() ? QByteArray() : ", " + members) + "}";
}

// Compares exactly, so a signature with spaces or a line break around it passes only if the caller
// trims it first. The case " good\n" depends on that.
bool signedOK(const QByteArray &, const QString &signature)
{
    return signature == QLatin1String("good");
}

// Maps both outcomes to one string, "use" for an accepted catalogue, so the table needs a single
// column for the expected result.
QString reason(const Verdict &v)
{
    const auto *ignore = std::get_if<Ignore>(&v);
    return ignore ? ignore->reason : QStringLiteral("use");
}

} // namespace

TEST(LooksVerdict, RefusesInTestOrderWithItsReason)
{
    // A byte array rather than the plain pointer, because two C strings cannot be joined with +.
    const QByteArray i(item);
    // A new colour key has to be a single character that is free: "k" is a built-in colour, "m" a
    // role and "." reserved. "é" is accepted although it takes two bytes in UTF-8. New items may
    // only go into groups the built-in wren has, under ids it does not use.
    const struct {
        QByteArray json;
        QString signature;
        // The version already in use, or empty for none. The catalogue's version 5 must be higher:
        // 5 and 6 refuse it, 4 lets it through.
        std::optional<qint64> inUse;
        QString reason;
    } cases[] = {
        {catalogue(""), "bad", {}, "signature"},
        {"not json", "good", {}, "unreadable"},
        {"[1]", "good", {}, "unreadable"},
        {R"({"version": 1})", "good", {}, "no schema"},
        {R"({"schema": "1", "version": 1})", "good", {}, "no schema"},
        {R"({"schema": 3, "version": 1})", "good", {}, "schema 3"},
        {R"({"schema": 1})", "good", {}, "no version"},
        {R"({"schema": 1, "version": 1.5})", "good", {}, "no version"},
        {catalogue(""), "good", 5, "version 5"},
        {catalogue(""), "good", 6, "version 5"},
        {catalogue(R"("colors": {"q": 4})"), "good", {}, "unreadable"},
        {catalogue(R"("accessories": {"hat": {"new": {"title": "T"}}})"), "good", {}, "unreadable"},
        {catalogue(R"("colors": {"zz": "#000000"})"), "good", {}, "colour zz"},
        {catalogue(R"("colors": {"": "#000000"})"), "good", {}, "colour "},
        {catalogue(R"("colors": {"k": "#000000"})"), "good", {}, "colour k"},
        {catalogue(R"("colors": {"m": "#000000"})"), "good", {}, "colour m"},
        {catalogue(R"("colors": {".": "#000000"})"), "good", {}, "colour ."},
        {catalogue(R"("colors": {"z": "#000000", "aa": "#000000", "zz": "#0"})"), "good", {}, "colour aa"},
        {catalogue(R"("accessories": {"cape": {"new": )" + i + "}}"), "good", {}, "group cape"},
        {catalogue(R"("accessories": {"hat": {"cap": )" + i + "}}"), "good", {}, "look hat/cap"},
        {catalogue(R"("colors": {"q": "#000000", "é": "#111111"}, "accessories": {"hat": {"new": )" + i + "}}"), "good", 4,
         "use"},
        {catalogue(""), " good\n", {}, "use"},
    };
    // The 2 is the highest schema taken here, so schema 3 is refused by number while schema 1
    // passes.
    for (const auto &c : cases)
        EXPECT_EQ(reason(verdict(c.json, c.signature, builtIn, c.inUse, 2, signedOK)), c.reason) << c.json.constData();
    // Without the built-in resource only "." is reserved and every group is refused.
    EXPECT_EQ(reason(verdict(catalogue(R"("colors": {"k": "#000000"})"), "good", {}, {}, 2, signedOK)), "use");
    EXPECT_EQ(reason(verdict(catalogue(R"("accessories": {"hat": {"new": )" + i + "}}"), "good", {}, {}, 2, signedOK)),
              "group hat");
}

TEST(LooksVerdict, AcceptsWithFileOrderAndMergesOnlyAdditions)
{
    const QByteArray i(item);
    // Schema 1 is accepted with a limit of 1, so the limit itself is allowed.
    const auto v = verdict(
        catalogue(R"("accessories": {"hat": {"b": )" + i + R"(, "a": )" + i + R"(}}, "colors": {"q": "#010203"})"), "good",
        builtIn, std::nullopt, 1, signedOK);
    const auto *accepted = std::get_if<Accepted>(&v);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->version, 5);
    // A sorted map would give a, b. The order written in the file has to be kept separately,
    // because it decides the order in which items are offered.
    EXPECT_EQ(accepted->order.value("hat"), (QStringList{"b", "a"}));

    PixelWren::Sprite sprite = PixelWren::Sprite::fallback();
    sprite.colors = {{"k", "#000000"}};
    sprite.accessories["hat"] = {{"cap", PixelWren::Item{"Cap", 0, 0, {}}}, {"beret", PixelWren::Item{"Beret", 0, 0, {}}}};
    // "beret" is left out of the order on purpose: an item not listed there still comes before the
    // catalogue's additions, giving cap, beret, b, a.
    sprite.order["hat"] = {"cap"};
    PixelWren::Sprite merged = merge(sprite, accepted->colors, accepted->accessories, accepted->order);
    EXPECT_EQ(merged.itemIDs("hat"), (QStringList{"cap", "beret", "b", "a"})) << "built-in order, then the file's";
    EXPECT_EQ(merged.colors.value("q"), "#010203");
    // What the sprite has stays; groups it lacks are skipped.
    merged = merge(sprite, {{"k", "#ffffff"}}, {{"hat", {{"cap", PixelWren::Item{"Other", 1, 1, {}}}}}, {"cape", {{"x", {}}}}},
                   {});
    // The white offered for "k" is dropped, as is the second "cap" below, so a catalogue can add
    // to the built-in wren but not restyle it.
    EXPECT_EQ(merged.colors.value("k"), "#000000");
    EXPECT_EQ(merged.accessories["hat"]["cap"].title, "Cap");
    EXPECT_FALSE(merged.accessories.contains("cape"));
    // A catalogue of schema and version only changes nothing.
    EXPECT_EQ(merge(sprite, {}, {}, {}), sprite);
}

TEST(LooksSignatureCheck, VerifiesEd25519OverTheExactBytes)
{
    // sodium_init returns 1 when the library was already set up and a negative number on failure,
    // so 0 and 1 are both fine.
    ASSERT_GE(sodium_init(), 0);
    std::array<unsigned char, 32> pk{};
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk.data(), sk);
    const QByteArray json = catalogue("");
    // Sized beforehand, because libsodium writes the signature straight into this buffer.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(json.constData()), quint64(json.size()), sk);
    const QString b64 = QString::fromLatin1(signature.toBase64());
    EXPECT_TRUE(verifyLooksWithKey(json, b64 + "\n", pk)) << "a line break after it is ignored";
    // The added space leaves the JSON's meaning alone but changes the signed bytes, so the check
    // must run on the data as received, not on a parsed and rewritten form.
    EXPECT_FALSE(verifyLooksWithKey(json + " ", b64, pk));
    EXPECT_FALSE(verifyLooksWithKey(json, "not base64!", pk));
    // The signature is valid for the key pair made above, but verifyLooks checks against the key
    // built into the program.
    EXPECT_FALSE(verifyLooks(json, b64)) << "not the build's key";
#ifdef VANTLE_LOOKS_SIGNING_KEY
    // The key the build made signs what this build trusts.
    QFile keyFile(QStringLiteral(VANTLE_LOOKS_SIGNING_KEY));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray secret = keyFile.readAll();
    // The file holds the raw key bytes. The length is checked first because libsodium reads a full
    // secret key from the pointer whatever the array's size.
    ASSERT_EQ(secret.size(), qsizetype(crypto_sign_SECRETKEYBYTES));
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(json.constData()), quint64(json.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    EXPECT_TRUE(verifyLooks(json, QString::fromLatin1(signature.toBase64())));
#endif
}

// The member order matters: the defaults file and the looks folder take their paths from the
// temporary folder, so it is declared before them. It is also destroyed after them.
class LooksUpdaterTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ManualClock clock;
    Defaults defaults{folder.filePath("defaults.json")};
    LooksUpdater updater{defaults, folder.filePath("Looks"), QUrl("https://service.invalid/")};
    QList<QUrl> asked;
    // Keyed by the URL's path. An empty value, or a path with no entry, acts as a failed download.
    QMap<QString, std::optional<QByteArray>> answers;
    QList<qint64> installed;

    void SetUp() override
    {
        Clock::setCurrent(&clock);
        // The URL is taken by value so that the coroutine owns it across suspensions; a reference
        // could dangle by the time it resumes.
        updater.fetch = [this](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
            asked << url;
            co_return answers.value(url.path());
        };
        updater.verify = signedOK;
        updater.schema = [] { return qint64(1); };
        updater.install = [this](const PixelWren::Sprite &, qint64 version) { installed << version; };
        answers["/looks/looks.json"] = catalogue("");
        // The line break is there as it would be in a text file, and must not make the check fail.
        answers["/looks/looks.json.sig"] = QByteArray("good\n");
    }
    // The clock is a member of the fixture, so the global pointer to it is cleared before it is
    // destroyed.
    void TearDown() override { Clock::setCurrent(nullptr); }
    void checkedHoursAgo(double hours)
    {
        // Hours become seconds before now: 3 gives now - 10800. A negative value puts the last
        // check in the future, so -1 gives now + 3600.
        defaults.setDouble(LooksUpdater::checkedAtKey, clock.now().secondsSinceReferenceDate - hours * 3600);
    }
};

TEST_F(LooksUpdaterTest, ChecksAtMostOnceADayUnlessForced)
{
    // A check 3 hours ago blocks the next unless forced, one 25 hours ago does not. A time in the
    // future does not block either, so a clock that was set back cannot stop the checks. Two
    // requests are the catalogue and its signature.
    const struct {
        std::optional<double> hoursAgo;
        bool force;
        int requests;
    } cases[] = {{3, false, 0}, {25, false, 2}, {-1, false, 2}, {std::nullopt, false, 2}, {3, true, 2}};
    for (const auto &c : cases) {
        asked.clear();
        // The case before may have installed version 5; clearing it lets each case start alike.
        updater.setVersion(std::nullopt);
        if (c.hoursAgo)
            checkedHoursAgo(*c.hoursAgo);
        else
            defaults.setValue(LooksUpdater::checkedAtKey, QJsonValue());
        testing_support::wait(updater.check(c.force));
        EXPECT_EQ(asked.size(), c.requests) << c.hoursAgo.value_or(-99);
        if (c.requests) {
            EXPECT_EQ(defaults.doubleValue(LooksUpdater::checkedAtKey), clock.now().secondsSinceReferenceDate);
        }
    }
    // Reads the requests of the last case, which is forced and so makes both, the catalogue first.
    EXPECT_EQ(asked.value(0), QUrl("https://service.invalid/looks/looks.json"));
    EXPECT_EQ(asked.value(1), QUrl("https://service.invalid/looks/looks.json.sig"));
}

TEST_F(LooksUpdaterTest, AFailedDownloadStillCountsAsTheDaysCheck)
{
    answers["/looks/looks.json"] = std::nullopt;
    testing_support::wait(updater.check(false));
    EXPECT_EQ(asked.size(), 1) << "the signature is not asked for";
    EXPECT_FALSE(updater.fetching());
    EXPECT_TRUE(installed.isEmpty());
    // The failed attempt stored its time, so this unforced check asks for nothing and the single
    // request from before remains.
    testing_support::wait(updater.check(false));
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(LooksUpdaterTest, OnlyAServiceThatIsNamedIsAskedAndAtTheBaseItHasNow)
{
    QUrl base;
    // Asked anew at each check: the captured URL is empty for the first and set for the second,
    // with the same updater. The port must survive when the path is added.
    updater.baseSource = [&] { return base; };
    testing_support::wait(updater.check(true));
    EXPECT_TRUE(asked.isEmpty()) << "no service named: the built-in looks stay";
    base = QUrl(QStringLiteral("https://looks.test:8443/"));
    testing_support::wait(updater.check(true));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), QUrl(QStringLiteral("https://looks.test:8443/looks/looks.json")));
}

TEST_F(LooksUpdaterTest, ACheckWhileOneWaitsReturnsAtOnce)
{
    bool released = false;
    updater.fetch = [&](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
        asked << url;
        // Sleeps on the manual clock, so the download stays pending until the test releases it and
        // moves the time on.
        while (!released)
            co_await sleep(seconds(1));
        co_return std::nullopt;
    };
    // Not waited for yet: the task runs at once up to its first suspension, inside the fetch, so
    // the updater already reports that it is fetching.
    auto running = updater.check(true);
    EXPECT_TRUE(updater.fetching());
    testing_support::wait(updater.check(true));
    EXPECT_EQ(asked.size(), 1);
    // Set before the clock moves, because the woken loop looks at it at once and would otherwise
    // sleep for another second.
    released = true;
    clock.advance(seconds(1));
    testing_support::wait(std::move(running));
    EXPECT_FALSE(updater.fetching());
}

TEST_F(LooksUpdaterTest, InstallsANewerCatalogueAndWritesItAsReceived)
{
    QSignalSpy changed(&updater, &LooksUpdater::versionChanged);
    testing_support::wait(updater.check(true));
    EXPECT_EQ(installed, QList<qint64>{5});
    EXPECT_EQ(updater.version(), 5);
    EXPECT_EQ(changed.size(), 1);
    QFile sig(folder.filePath("Looks/looks.json.sig"));
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    // The line break is still there: the signature is stored as received, though it is trimmed for
    // checking.
    EXPECT_EQ(sig.readAll(), "good\n");
    // The same version again is refused and nothing is written.
    QFile::remove(folder.filePath("Looks/looks.json"));
    EXPECT_FALSE(updater.installDownload(catalogue(""), "good", true));
    EXPECT_FALSE(QFile::exists(folder.filePath("Looks/looks.json")));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(LooksUpdaterTest, ANewerCatalogueReplacesTheAdditionsOfTheOneBefore)
{
    QList<PixelWren::Sprite> sprites;
    // Replaces the fixture's recorder, which keeps only versions, to get at the merged sprites
    // themselves.
    updater.install = [&sprites](const PixelWren::Sprite &sprite, qint64) { sprites << sprite; };
    const QByteArray item = R"({"title": "New", "x": 0, "y": 0, "rows": ["r"]})";
    const auto withItem = [&item](int version, const char *id) {
        return "{\"schema\": 1, \"version\": " + QByteArray::number(version) + ", \"accessories\": {\"hat\": {\"" + id
            + "\": " + item + "}}}";
    };
    ASSERT_TRUE(updater.installDownload(withItem(2, "two"), "good", false));
    ASSERT_TRUE(updater.installDownload(withItem(3, "three"), "good", false));
    ASSERT_EQ(sprites.size(), 2);
    EXPECT_TRUE(sprites.at(1).accessories.value("hat").contains("three"));
    EXPECT_FALSE(sprites.at(1).accessories.value("hat").contains("two")) << "merged into the built-in wren, not the one in use";
    // The addition comes after the built-in hats, as merge appends the file's items.
    EXPECT_EQ(sprites.at(1).itemIDs("hat").last(), "three");
    EXPECT_EQ(updater.version(), 3);
}

TEST(CurrentWrenSprite, UsesAnInstalledCatalogueOnlyWhenItsPairVerifies)
{
    // This is the folder the program itself uses, not a temporary one, so the test deletes it at
    // the end.
    const QString dir = PixelWren::looksFolder();
    QDir().mkpath(dir);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write("looks.json", catalogue(""));
    // Well-formed base64, but it decodes to three bytes where an Ed25519 signature has 64, so the
    // pair is refused.
    write("looks.json.sig", "AAAA");
    // Drops the sprite already chosen, so that the next call looks at the pair just written.
    PixelWren::resetCurrentSpriteForTests();
    EXPECT_EQ(PixelWren::currentSprite(), PixelWren::builtInSprite()) << "a pair that does not verify";
    EXPECT_FALSE(PixelWren::installedVersion());
    PixelWren::Sprite other = PixelWren::Sprite::fallback();
    // Takes effect at once, with its version, and without a file being written by the test.
    PixelWren::installSprite(other, 9);
    EXPECT_EQ(PixelWren::currentSprite(), other);
    EXPECT_EQ(PixelWren::installedVersion(), 9);
    // Puts the shared state back, so that tests run later in this process do not see the installed
    // sprite.
    PixelWren::resetCurrentSpriteForTests();
    QDir(dir).removeRecursively();
}
