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
#include "browser/web/views/WebTabDecider.h"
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

TEST(WebLoadErrorsTest, WordsEachFailureForThePageOrTheServersOwnPage)
{
    using WebLoadErrors::Domain;
    using Engine = WebLoadErrors::Failure::Engine;
    struct Case {
        Engine engine;
        Domain domain;
        int code;
        const char *failing;
        bool serverLocal;
        const char *text; // none: not shown
    };
    const Case cases[] = {
        {Engine::loadFailed, Domain::internal, -3, "http://example.com/", false, nullptr},
        {Engine::loadFailed, Domain::internal, -3, "http://localhost:3000/", true, nullptr},
        {Engine::loadFailed, Domain::none, 0, "", false, nullptr},
        {Engine::pageClosed, Domain::connection, -102, "http://example.com/", false, nullptr},
        {Engine::processEnded, Domain::none, 0, "", false, "The page stopped working. Try again."},
        {Engine::loadFailed, Domain::http, -300, "http://example.com/", false, "That isn't an address Vantle can open."},
        {Engine::loadFailed, Domain::connection, -118, "http://example.com/", false, "PAGE didn't answer in time."},
        {Engine::loadFailed, Domain::internal, -7, "http://example.com/", true, "PAGE didn't answer in time."},
        {Engine::loadFailed, Domain::dns, -105, "http://example.com/", false, "Couldn't find PAGE."},
        {Engine::loadFailed, Domain::dns, -137, "http://app.internal:8080/", true,
         "Vantle's VPN isn't serving app.internal. Check that it's on."},
        {Engine::loadFailed, Domain::dns, -105, "", true, "Vantle's VPN isn't serving this address. Check that it's on."},
        {Engine::loadFailed, Domain::connection, -102, "http://example.com/", false, "PAGE isn't accepting connections."},
        {Engine::loadFailed, Domain::connection, -104, "http://localhost:3000/", true,
         "Nothing is answering at PAGE. Check that the dev server is running on SERVER."},
        {Engine::loadFailed, Domain::connection, -106, "https://example.com/", true, "This device isn't online."},
        {Engine::loadFailed, Domain::connection, -101, "https://example.com/", false, "This device isn't online."},
        {Engine::loadFailed, Domain::certificate, -200, "https://example.com/", false,
         "Couldn't make a secure connection to PAGE."},
        {Engine::loadFailed, Domain::certificate, -202, "https://example.com/", true,
         "Couldn't make a secure connection to PAGE."},
        {Engine::loadFailed, Domain::connection, -107, "https://example.com/", false,
         "Couldn't make a secure connection to PAGE."},
        // An upper-case scheme is still a web page's.
        {Engine::loadFailed, Domain::connection, -102, "HTTPS://EXAMPLE.COM/", false, "PAGE isn't accepting connections."},
        // Failures at addresses that are no web page are not shown, whatever their code.
        {Engine::loadFailed, Domain::connection, -102, "mailto:ana@example.com", false, nullptr},
        {Engine::loadFailed, Domain::http, -302, "itms-apps://app", false, nullptr},
        {Engine::loadFailed, Domain::connection, -102, "plainword", false, nullptr},
        // Client certificates, and codes without a row of their own, are described.
        {Engine::loadFailed, Domain::connection, -110, "https://example.com/", false,
         "The site asks for a certificate of this device."},
        {Engine::loadFailed, Domain::http, -310, "https://example.com/", false, "The page redirects too many times."},
        {Engine::loadFailed, Domain::http, -370, "https://example.com/", false, "The page couldn't be opened (ERR_FROM_ENGINE)."},
        // The HTTP status domain is no network error, whatever the number.
        {Engine::loadFailed, Domain::httpStatus, -118, "https://example.com/", false,
         "The page couldn't be opened (ERR_FROM_ENGINE)."},
    };
    for (const Case &c : cases) {
        const WebLoadErrors::Failure failure{c.engine, c.domain, c.code, QStringLiteral("net::ERR_FROM_ENGINE"),
                                             QUrl(QString::fromUtf8(c.failing))};
        const auto text = WebLoadErrors::loadErrorText(failure, QStringLiteral("PAGE"), c.serverLocal, QStringLiteral("SERVER"));
        EXPECT_EQ(text.value_or(QStringLiteral("(none)")), c.text ? QString::fromUtf8(c.text) : QStringLiteral("(none)"))
            << c.code << " " << c.failing;
    }
    EXPECT_EQ(WebLoadErrors::errorStatusText(QStringLiteral("localhost:3000 on web1"), 404),
              QStringLiteral("localhost:3000 on web1 answered 404 Not Found."));
    EXPECT_EQ(WebLoadErrors::errorStatusText(QStringLiteral("h"), 599), QStringLiteral("h answered 599 Server Error."));
}

TEST(WebLoadErrorsTest, LogsTheAddressWithoutItsSecretsAndTheEnginesError)
{
    const WebLoadErrors::Failure failure{WebLoadErrors::Failure::Engine::loadFailed, WebLoadErrors::Domain::connection, -102,
                                         QStringLiteral("net::ERR_CONNECTION_REFUSED %1"), QUrl()};
    EXPECT_EQ(WebLoadErrors::logLine(failure, QUrl(QStringLiteral("http://ana:pw@127.0.0.1:3000/app?token=t"))),
              QStringLiteral("web tab couldn't open http://127.0.0.1:3000/app: connection -102 net::ERR_CONNECTION_REFUSED %1"));
    EXPECT_EQ(WebLoadErrors::logLine(failure, std::nullopt),
              QStringLiteral("web tab couldn't open ?: connection -102 net::ERR_CONNECTION_REFUSED %1"));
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
        const QString place = address.host() + QStringLiteral(":")
            + QString::number(address.port(c.scheme == QLatin1String("https") ? 443 : 80));
        WebSignInVault::store(R"({"user":"ana","password":"pw"})",
                              WebTab::signInKey(server, QString::fromLatin1(c.scheme), place, "r"));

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

TEST(WebTabDeciderTest, DecidesEachNavigationByItsSchemeTypeAndTarget)
{
    using Type = WebTabDecider::NavigationType;
    using Target = WebTabDecider::Target;
    using Decision = WebTabDecider::Decision;
    struct Case {
        const char *url;
        Type type;
        Target target;
        bool tabAllows;
        Decision decision;
        const char *handedTo; // the application the link is offered to, or none
        bool tabAsked;
    };
    const Case cases[] = {
        {"mailto:ana@example.com", Type::linkClicked, Target::mainFrame, true, Decision::cancel, "Mail", false},
        {"mailto:ana@example.com", Type::linkClicked, Target::newWindow, true, Decision::cancel, "Mail", false},
        {"mailto:ana@example.com", Type::other, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"mailto:ana@example.com", Type::redirect, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"mailto:ana@example.com", Type::linkClicked, Target::subframe, true, Decision::cancel, nullptr, false},
        // Every application would take these; none is offered.
        {"file:///etc/passwd", Type::linkClicked, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"FILE:///home/ana/.ssh/id_ed25519", Type::typed, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"vantle://pair/v1/?code=1", Type::linkClicked, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"vantle-dev://open", Type::linkClicked, Target::newWindow, true, Decision::cancel, nullptr, false},
        {"x-safari-https://example.com", Type::linkClicked, Target::mainFrame, true, Decision::cancel, nullptr, false},
        {"plainword", Type::linkClicked, Target::mainFrame, true, Decision::cancel, nullptr, false},
        // Frames inside the page are not checked.
        {"http://ads.example.com/", Type::other, Target::subframe, false, Decision::allow, nullptr, false},
        {"https://example.com/a", Type::linkClicked, Target::mainFrame, true, Decision::allow, nullptr, true},
        {"https://example.com/a", Type::redirect, Target::mainFrame, false, Decision::cancel, nullptr, true},
        {"about:blank", Type::typed, Target::mainFrame, true, Decision::allow, nullptr, true},
        {"https://example.com/w", Type::linkClicked, Target::newWindow, true, Decision::loadHere, nullptr, true},
        {"https://example.com/w", Type::other, Target::newWindow, false, Decision::cancel, nullptr, true},
    };
    for (const Case &c : cases) {
        std::optional<ExternalLink> handed;
        std::optional<std::pair<QUrl, Type>> asked;
        WebTabDecider::Handlers handlers;
        handlers.apps = [](const QUrl &url) {
            return std::optional<QString>(url.scheme() == QLatin1String("mailto") ? QStringLiteral("Mail.app")
                                                                                  : QStringLiteral("Anything"));
        };
        handlers.openElsewhere = [&](ExternalLink link) { handed = std::move(link); };
        handlers.allowsNavigation = [&](const QUrl &url, Type type) {
            asked = std::pair{url, type};
            return c.tabAllows;
        };
        WebTabDecider decider(handlers);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(decider.decide(url, c.type, c.target), c.decision) << c.url;
        EXPECT_EQ(handed ? handed->app : QString(), QString::fromLatin1(c.handedTo)) << c.url;
        if (handed) {
            EXPECT_EQ(handed->opens, url);
        }
        EXPECT_EQ(asked.has_value(), c.tabAsked) << c.url;
        if (asked) {
            EXPECT_EQ(asked->first, url);
        }
    }
}

TEST(WebTabDeciderTest, OffersOneLinkAtATimeAndReadsWhoOpensAWindow)
{
    using Type = WebTabDecider::NavigationType;
    std::optional<ExternalLink> handed;
    std::optional<Type> asked;
    WebTabDecider::Handlers handlers;
    handlers.apps = [](const QUrl &) { return std::optional<QString>(QStringLiteral("Phone")); };
    handlers.openElsewhere = [&](ExternalLink link) { handed = std::move(link); };
    handlers.offering = [&] { return handed.has_value(); };
    handlers.allowsNavigation = [&](const QUrl &, Type type) {
        asked = type;
        return true;
    };
    WebTabDecider decider(handlers);
    decider.decide(QUrl(QStringLiteral("tel:+15550100")), Type::linkClicked, WebTabDecider::Target::mainFrame);
    ASSERT_TRUE(handed);
    // The page's second link while the first question is up leaves the first in place.
    EXPECT_EQ(decider.decide(QUrl(QStringLiteral("tel:+15550199")), Type::linkClicked, WebTabDecider::Target::mainFrame),
              WebTabDecider::Decision::cancel);
    EXPECT_EQ(handed->url, QUrl(QStringLiteral("tel:+15550100")));

    // A click's window counts as the person's link, a script's as the page's own doing.
    EXPECT_EQ(decider.decideNewWindow(QUrl(QStringLiteral("https://example.com/")), true), WebTabDecider::Decision::loadHere);
    EXPECT_EQ(asked, Type::linkClicked);
    EXPECT_EQ(decider.decideNewWindow(QUrl(QStringLiteral("https://example.com/")), false), WebTabDecider::Decision::loadHere);
    EXPECT_EQ(asked, Type::other);
    handed.reset();
    decider.decideNewWindow(QUrl(QStringLiteral("tel:+15550100")), false);
    EXPECT_FALSE(handed);
}

TEST(WebTabDeciderTest, AnswersOnlyTheServersChallengesWithASignIn)
{
    using Challenge = WebTabDecider::Challenge;
    using Answer = WebTabDecider::ChallengeAnswer;
    WebTabDecider::Handlers handlers;
    handlers.signsIn = true;
    const WebTabDecider signing(handlers);
    EXPECT_EQ(signing.challenge(Challenge::http), Answer::signIn);
    EXPECT_EQ(signing.challenge(Challenge::proxy), Answer::decline);
    EXPECT_EQ(WebTabDecider().challenge(Challenge::http), Answer::decline);
}

TEST(WebTabDeciderTest, LogsAddressesAsSchemeHostPortAndPathOnly)
{
    const std::pair<const char *, QString> cases[] = {
        {"https://ana:s3cret@example.com:8443/a/b%20c?token=abc#top", QStringLiteral("https://example.com:8443/a/b%20c")},
        {"http://[::1]:3000/app?x=1", QStringLiteral("http://[::1]:3000/app")},
        {"HTTPS://Example.com", QStringLiteral("https://example.com")},
        {"mailto:ana@example.com?subject=hi", QStringLiteral("mailto:ana@example.com")},
        {"file:///etc/passwd", QStringLiteral("file:///etc/passwd")},
    };
    for (const auto &[url, logged] : cases)
        EXPECT_EQ(WebTabDecider::logAddress(QUrl(QString::fromLatin1(url))), logged) << url;
    const QString data = WebTabDecider::logAddress(QUrl(QStringLiteral("data:text/plain,") + QString(5000, QLatin1Char('x'))));
    EXPECT_TRUE(data.startsWith(QStringLiteral("data:text/plain,xxx")));
    EXPECT_LT(data.size(), 220);
    EXPECT_EQ(WebTabDecider::logAddress(QUrl()), QStringLiteral("?"));
}
