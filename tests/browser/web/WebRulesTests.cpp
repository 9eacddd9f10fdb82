// The web engine's rules that need no page: picture caps, load-failure words, the downloads'
// ring and rows, the cookie-to-site rule, the data store's identifier, and the sign-in rules of a
// tab answering challenges.

#include "browser/BrowserItemStore.h"
#include "browser/web/views/FullPageShot.h"
#include "browser/web/views/PageDownload.h"
#include "browser/web/views/WebDownloads.h"
#include "browser/web/views/WebLoadErrors.h"
#include "browser/web/views/WebProfile.h"
#include "browser/web/views/WebTab.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <QNetworkCookie>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Noise compresses badly: its PNG is about as large as its pixels.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random->generate();
    }
    return image;
}

QImage plain(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(FullPageShotTest, CutsToTenThousandRowsAndReportsIt)
{
    struct Case {
        int rows;
        bool tall;
        int expectedRows;
        bool truncated;
    };
    for (const Case c : {Case{12000, false, 10000, true}, Case{10000, false, 10000, false}, Case{9000, true, 9000, true},
                         Case{9000, false, 9000, false}}) {
        const auto shot = FullPageShot::fit(plain(50, c.rows), c.tall);
        QImage image;
        ASSERT_TRUE(image.loadFromData(shot.png, "PNG"));
        EXPECT_EQ(image.height(), c.expectedRows) << c.rows;
        EXPECT_EQ(shot.truncated, c.truncated) << c.rows;
    }
}

TEST(FullPageShotTest, ShrinksALargePictureFromTheFullSizeOneUntilItFits)
{
    const QImage big = noise(2000, 800); // about 6.4 MB of PNG
    ASSERT_GE(FullPageShot::encodePNG(big).size(), FullPageShot::maxBytes);
    const auto shot = FullPageShot::fit(big, false);
    QImage image;
    ASSERT_TRUE(image.loadFromData(shot.png, "PNG"));
    EXPECT_EQ(image.width(), 1500);
    EXPECT_LT(shot.png.size(), FullPageShot::maxBytes);
    // Each step is drawn from the base picture: 75%, 56.25%, 42.1875% of 2000 pixels.
    EXPECT_EQ(FullPageShot::scaled(big, 0.75).width(), 1500);
    EXPECT_EQ(FullPageShot::scaled(big, 0.5625).width(), 1125);
    EXPECT_EQ(FullPageShot::scaled(big, 0.421875).width(), 844);
    EXPECT_EQ(FullPageShot::scaled(plain(3, 3), 0.01).size(), QSize(1, 1));
}

TEST(WebLoadErrorsTest, WordsFailuresAndLeavesCancelledLoadsUnshown)
{
    using WebLoadErrors::Domain;
    EXPECT_FALSE(WebLoadErrors::loadErrorText(Domain::internal, -3, "aborted", "h", false, "web1"));
    EXPECT_FALSE(WebLoadErrors::loadErrorText(Domain::none, 0, "", "h", false, "web1"));
    EXPECT_EQ(*WebLoadErrors::loadErrorText(Domain::connection, -102, "refused", "localhost:3000 on web1", true, "web1"),
              QStringLiteral("Nothing answers at localhost:3000 on web1. Is the development server running on web1?"));
    EXPECT_EQ(*WebLoadErrors::loadErrorText(Domain::connection, -102, "refused", "example.com", false, "the server"),
              QStringLiteral("Couldn't connect to example.com."));
    EXPECT_EQ(*WebLoadErrors::loadErrorText(Domain::dns, -105, "", "nowhere.test", false, "the server"),
              QStringLiteral("Couldn't find nowhere.test."));
    EXPECT_EQ(WebLoadErrors::errorStatusText(QStringLiteral("localhost:3000 on web1"), 404),
              QStringLiteral("localhost:3000 on web1 answered 404 Not Found."));
    EXPECT_EQ(WebLoadErrors::errorStatusText(QStringLiteral("h"), 599), QStringLiteral("h answered 599 Server Error."));
}

TEST(WebDownloadsTest, TheRingShowsTheRunningDownloadsShareAndNeverLessThanFivePercent)
{
    PageDownload a(QUuid::createUuid(), QUrl("https://h/a"), "a", std::nullopt);
    PageDownload b(QUuid::createUuid(), QUrl("https://h/b"), "b", std::nullopt);
    EXPECT_FALSE(WebDownloads::overallProgress({}).has_value());
    a.setCounts(1000, 4000);
    EXPECT_DOUBLE_EQ(*WebDownloads::overallProgress({&a}), 0.25);
    a.setCounts(100, 4000);
    EXPECT_DOUBLE_EQ(*WebDownloads::overallProgress({&a}), 0.05);
    b.setCounts(500, 0);
    EXPECT_DOUBLE_EQ(*WebDownloads::overallProgress({&b}), 0.05);
    // Finished downloads leave the ring.
    a.setSaved("/tmp/a");
    EXPECT_FALSE(WebDownloads::overallProgress({&a}).has_value());
    EXPECT_EQ(WebDownloads::listHeight(2), 176);
    EXPECT_EQ(WebDownloads::listHeight(7), 420);
}

TEST(WebDownloadsTest, RowsSayWhereAFileWentAndFinalStatesStay)
{
    PageDownload saved(QUuid::createUuid(), QUrl("https://h/a.pdf"), "a.pdf", std::nullopt);
    saved.setSaved(QStringLiteral("/home/ana/Downloads/a.pdf"));
    EXPECT_EQ(saved.statusLine(), QStringLiteral("Saved to Downloads"));
    saved.setFailed(QStringLiteral("late"));
    EXPECT_EQ(saved.state(), PageDownload::State::saved);

    PageDownload running(QUuid::createUuid(), QUrl("https://h/b"), "b", std::nullopt);
    running.setCounts(10, -1);
    EXPECT_FALSE(running.fraction().has_value());
    running.setCounts(3000, 2000);
    EXPECT_DOUBLE_EQ(*running.fraction(), 1.0);
    running.setCancelled();
    EXPECT_EQ(running.statusLine(), QStringLiteral("Cancelled"));

    WebDownloads list;
    PageDownload *failed = list.addFailed(QUuid::createUuid(), QUrl("https://h/c"), std::nullopt, QStringLiteral("nope"));
    EXPECT_EQ(failed->statusLine(), QStringLiteral("nope"));
    EXPECT_EQ(failed->name(), QStringLiteral("c"));
    EXPECT_TRUE(list.canClear());
    list.remove(failed);
    EXPECT_TRUE(list.items().isEmpty());
}

TEST(WebProfileTest, CookiesBelongToASiteAndTheNamesUnderIt)
{
    const QSet<QString> names{QStringLiteral("example.com")};
    const auto cookie = [](const char *domain) {
        QNetworkCookie c("n", "v");
        c.setDomain(QString::fromLatin1(domain));
        return c;
    };
    EXPECT_TRUE(WebProfile::cookieBelongs(cookie("example.com"), names));
    EXPECT_TRUE(WebProfile::cookieBelongs(cookie(".example.com"), names));
    EXPECT_TRUE(WebProfile::cookieBelongs(cookie("a.b.example.com"), names));
    EXPECT_FALSE(WebProfile::cookieBelongs(cookie("badexample.com"), names));
    EXPECT_FALSE(WebProfile::cookieBelongs(cookie("example.org"), names));
}

TEST(WebProfileTest, TheStoreIdentifierIsMadeOnceAndReplacedWhenUnreadable)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    const QUuid first = WebProfile::storeID(defaults);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(WebProfile::storeID(defaults), first);
    defaults.setString(QStringLiteral("browser.websiteDataStore"), QStringLiteral("not a uuid"));
    const QUuid second = WebProfile::storeID(defaults);
    EXPECT_FALSE(second.isNull());
    EXPECT_NE(second, first);
    EXPECT_EQ(*defaults.stringValue(QStringLiteral("browser.websiteDataStore")), second.toString(QUuid::WithoutBraces));
}

namespace {
// An HTTP challenge as the web view hands it over.
class FakeChallenge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString realm MEMBER realm)
    Q_PROPERTY(int type MEMBER type)
public:
    QUrl url;
    QString realm;
    int type = 0;
    std::optional<std::pair<QString, QString>> accepted;
    bool rejected = false;
    Q_INVOKABLE void dialogAccept(const QString &user, const QString &password) { accepted = std::pair{user, password}; }
    Q_INVOKABLE void dialogReject() { rejected = true; }
};
} // namespace

TEST(WebTabSignInTest, SavedSignInsAnswerSilentlyOnlyWhereThePasswordTravelsSafely)
{
    QTemporaryDir folder;
    MemorySecretStore secrets;
    ScopedSecretStore scoped(secrets);
    BrowserItemStore items(folder.filePath(QStringLiteral("browser.json")));
    const QUuid server = QUuid::createUuid();
    struct Case {
        const char *address;
        const char *scheme;
        bool silent;
    };
    for (const Case c : {Case{"http://127.0.0.1:8080/", "http", true}, Case{"https://example.com/", "https", true},
                         Case{"http://example.com/", "http", false}}) {
        const QUrl address(QString::fromLatin1(c.address));
        const BrowserItem item = items.open(BrowserItem::Kind::web(address), server, std::nullopt);
        WebTabContext context;
        context.items = &items;
        WebTab tab(item, context);
        const QString place = address.host() + QStringLiteral(":") + QString::number(address.port(c.scheme == QLatin1String("https") ? 443 : 80));
        WebSignInVault::store(R"({"user":"ana","password":"pw"})", WebTab::signInKey(server, QString::fromLatin1(c.scheme), place, "r"));

        auto *challenge = new FakeChallenge;
        challenge->url = address;
        challenge->realm = QStringLiteral("r");
        tab.askSignIn(challenge);
        EXPECT_EQ(challenge->accepted.has_value(), c.silent) << c.address;
        EXPECT_EQ(tab.signingIn(), !c.silent) << c.address;
        EXPECT_EQ(tab.signInInsecure(), !c.silent) << c.address;
        if (!c.silent) {
            EXPECT_EQ(tab.signInSavedUser(), QStringLiteral("ana"));
            tab.answerSignIn(QStringLiteral("ana"), QStringLiteral("pw2"), false);
            ASSERT_TRUE(challenge->accepted.has_value());
            EXPECT_EQ(challenge->accepted->second, QStringLiteral("pw2"));
            EXPECT_FALSE(WebSignInVault::read(WebTab::signInKey(server, QString::fromLatin1(c.scheme), place, "r")));
        } else {
            // The server refused what was saved: the next challenge asks, saying so.
            auto *again = new FakeChallenge;
            again->url = address;
            again->realm = QStringLiteral("r");
            tab.askSignIn(again);
            EXPECT_FALSE(again->accepted.has_value());
            EXPECT_TRUE(tab.signInFailed());
            tab.declineSignIn();
            EXPECT_TRUE(again->rejected);
            delete again;
        }
        delete challenge;
    }
    // The scheme is part of the key: an https sign-in is never offered to the http page.
    EXPECT_NE(WebTab::signInKey(server, "http", "h:80", "r"), WebTab::signInKey(server, "https", "h:80", "r"));
}

#include "WebRulesTests.moc"
