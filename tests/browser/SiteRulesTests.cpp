// Site names, base domains, clearing a site's website data, links for other applications, and the
// pacing of an agent's navigations per site (on the manual clock's instants).

#include "browser/ExternalLink.h"
#include "browser/NavigationPacing.h"
#include "browser/SiteNames.h"
#include "browser/WebsiteData.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {
QUrl url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}
} // namespace

TEST(SiteNames, WebsiteName)
{
    EXPECT_EQ(websiteName(url("https://www.example.com/a")), QStringLiteral("example.com"));
    EXPECT_EQ(websiteName(url("http://Docs.Example.COM")), QStringLiteral("docs.example.com"));
    EXPECT_EQ(websiteName(url("ftp://example.com")), std::nullopt);
    EXPECT_EQ(websiteName(url("file:///etc/hosts")), std::nullopt);
    EXPECT_EQ(websiteName(std::nullopt), std::nullopt);
}

TEST(SiteNames, BaseDomain)
{
    struct Case {
        const char *url;
        const char *base; // nullptr: none
    };
    // The base is the public suffix and one label before it: "co.uk" is a suffix, so example.co.uk
    // keeps three labels, while "xy.de" is an ordinary name under "de". IP addresses and
    // single-label hosts stand for themselves, the IPv6 one without its brackets.
    const Case cases[] = {
        {"https://a.b.example.com/", "example.com"},
        {"https://a.b.example.co.uk/", "example.co.uk"},
        {"https://a.example.de/", "example.de"},
        {"https://a.b.example.xy.de/", "xy.de"},
        {"https://example.com/", "example.com"},
        {"http://localhost:3000/", "localhost"},
        {"http://10.0.0.1/", "10.0.0.1"},
        {"http://[2001:db8::1]/", "2001:db8::1"},
        {"about:blank", nullptr},
    };
    for (const auto &c : cases) {
        const auto base = baseDomain(url(c.url));
        if (c.base)
            EXPECT_EQ(base, QString::fromUtf8(c.base)) << c.url;
        else
            EXPECT_FALSE(base) << c.url;
    }
}

TEST(ExternalLinks, WhichAddressesLeaveTheTab)
{
    int asked = 0;
    // Claims whatever it is asked about, so an address that stays was kept by its scheme and not
    // for want of an application.
    const ExternalLink::AppLookup claimsAll = [&](const QUrl &) -> std::optional<QString> {
        ++asked;
        return QStringLiteral("Mail.app");
    };
    for (const char *stays : {"http://a.example", "HTTPS://a.example", "blob:https://a.example/1", "javascript:alert(1)",
                              "x-safari-https://a.example", "file:///etc/passwd", "FILE:///home/me/run.sh", "vantle://open",
                              "vantle-pair://join?x=1", "no-scheme"})
        EXPECT_FALSE(ExternalLink::appOpening(url(stays), claimsAll)) << stays;
    // Zero shows that the scheme settled it before the lookup ran, in upper case too.
    EXPECT_EQ(asked, 0);

    for (const char *leaves : {"mailto:a@example.com", "tel:+123", "sms:+123", "facetime:a@example.com", "zoommtg://join"}) {
        const auto link = ExternalLink::appOpening(url(leaves), claimsAll);
        ASSERT_TRUE(link) << leaves;
        // The ending ".app" is taken off the name; "Phone" below has none and stays as it is.
        EXPECT_EQ(link->app, QStringLiteral("Mail"));
        EXPECT_EQ(link->opens, link->url);
    }
    // With no application to open the address there is no link to offer.
    EXPECT_FALSE(ExternalLink::appOpening(url("mailto:a@example.com"), [](const QUrl &) { return std::nullopt; }));
    const auto named = ExternalLink::appOpening(url("tel:1"), [](const QUrl &) { return QStringLiteral("Phone"); });
    EXPECT_EQ(named->app, QStringLiteral("Phone"));
    // The same address asked about twice gives two ids, so the requests can be told apart.
    EXPECT_NE(ExternalLink::appOpening(url("tel:1"), claimsAll)->id, ExternalLink::appOpening(url("tel:1"), claimsAll)->id);
}

TEST(ExternalLinks, ShownAddress)
{
    auto shown = [](const QUrl &address) {
        return ExternalLink{QUuid::createUuid(), address, address, QString()}.shownAddress();
    };
    // For schemes that name a person, the scheme and query go and escapes are decoded; the zoommtg
    // link below keeps its scheme and loses the query.
    EXPECT_EQ(shown(url("mailto:a@example.com?subject=Hi")), QStringLiteral("a@example.com"));
    EXPECT_EQ(shown(url("tel:+1%20555%20123")), QStringLiteral("+1 555 123"));
    EXPECT_EQ(shown(url("facetime-audio:bob@example.com")), QStringLiteral("bob@example.com"));
    // Bytes that are no text show the whole address.
    EXPECT_EQ(shown(url("mailto:%FF@example.com")), QStringLiteral("mailto:%FF@example.com"));
    EXPECT_EQ(shown(url("zoommtg://join?confno=1")), QStringLiteral("zoommtg://join"));
    // 7 + 493 makes 500 characters, of which the first 200 are shown.
    const QString longLink = QStringLiteral("custom:") + QString(493, QLatin1Char('a'));
    EXPECT_EQ(shown(QUrl(longLink)), longLink.left(200));
}

TEST(NavigationPacing, QueuesWaitsPerSiteAndRefusesLongOnes)
{
    NavigationPacing pacing;
    // The instant is an argument, so the test passes through twenty seconds without waiting.
    const Duration t0 = std::chrono::seconds(1000);
    // This host and the next have the base domain example.com and so share one queue.
    const QUrl site = url("https://docs.example.com/a");
    const QUrl sameSite = url("https://www.example.com/b");
    const QUrl otherSite = url("https://other.example.org/");

    // Five at one instant: 0, 3, 6, 9, then refused; refused again at once, nothing reserved.
    EXPECT_EQ(pacing.delay(site, t0), Duration::zero());
    // Each grant takes the slot three seconds after the last one taken. The fifth would be at 12
    // seconds, beyond the longest wait of ten.
    EXPECT_EQ(pacing.delay(sameSite, t0), std::optional<Duration>(std::chrono::seconds(3)));
    EXPECT_EQ(pacing.delay(site, t0), std::optional<Duration>(std::chrono::seconds(6)));
    EXPECT_EQ(pacing.delay(site, t0), std::optional<Duration>(std::chrono::seconds(9)));
    EXPECT_EQ(pacing.delay(site, t0), std::nullopt);
    // Had a refusal taken the slot at 12, the call two seconds later would be given 15 or more and
    // wait at least 13; instead it gets 12 - 2 = 10.
    EXPECT_EQ(pacing.delay(site, t0), std::nullopt);
    // A wait of exactly ten seconds is still granted.
    EXPECT_EQ(pacing.delay(site, t0 + std::chrono::seconds(2)), std::optional<Duration>(std::chrono::seconds(10)));

    // Another base domain is not held up; an address without a host waits for nothing.
    EXPECT_EQ(pacing.delay(otherSite, t0), Duration::zero());
    EXPECT_EQ(pacing.delay(url("about:blank"), t0), Duration::zero());
    EXPECT_EQ(pacing.delay(url("about:blank"), t0), Duration::zero());

    // Once the site's last reservation is past, a navigation goes at once.
    EXPECT_EQ(pacing.delay(otherSite, t0 + std::chrono::seconds(3)), Duration::zero());
    // The last slot taken was at 12 seconds, so the next is free from 15, and 20 is past it.
    EXPECT_EQ(pacing.delay(site, t0 + std::chrono::seconds(20)), Duration::zero());
}

TEST(WebsiteDataClearing, NamesTheSiteWithoutWwwAndClearsTheWholeHost)
{
    QStringList cleared;
    // The second function is the one clearSite calls. It refers to the local list and stays
    // installed beyond this scope, so the empty install at the end has to come before the list
    // goes.
    WebsiteData::install({{}, [&](const QString &host) { cleared << host; }});
    struct Case {
        const char *address;
        std::optional<QString> label;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"https://www.Example.com/a", QStringLiteral("Clear Website Data for example.com\u2026"),
         QStringLiteral("www.example.com")},
        {"http://DOCS.example.org", QStringLiteral("Clear Website Data for docs.example.org\u2026"),
         QStringLiteral("docs.example.org")},
        // Not web addresses: no offer; the blank page has no host either.
        {"file:///etc/hosts", std::nullopt, std::nullopt},
        {"about:blank", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(WebsiteData::clearSiteLabel(url), c.label) << c.address;
        // Emptied so that a host from the case before is not counted here.
        cleared.clear();
        // True exactly when a host was handed over for clearing.
        EXPECT_EQ(WebsiteData::clearSite(url), c.host.has_value()) << c.address;
        EXPECT_EQ(cleared, c.host ? QStringList{*c.host} : QStringList{}) << c.address;
    }
    const QUrl www(QStringLiteral("https://www.example.com/"));
    EXPECT_EQ(WebsiteData::clearSiteTitle(www), QStringLiteral("Clear website data for example.com?"));
    EXPECT_EQ(WebsiteData::clearSiteMessage(www),
              QStringLiteral(
                  "Vantle's web tabs sign out of example.com and forget what they kept for it. Other sites stay as they are."));
    WebsiteData::install({});
}
