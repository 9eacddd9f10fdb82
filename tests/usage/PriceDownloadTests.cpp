// The price catalogue's download from a local HTTP server: at most once an hour, conditional on
// the cached copy's ETag, and a catalogue taken only from a 200 answer whose body reads whole and
// is not too long; a new one reprices the kept reports at once.

#include "UsageFixture.h"

#include "core/AppPaths.h"
#include "testing/HttpDouble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace usage_test;

namespace {
QByteArray catalogue(double input)
{
    return QByteArray(R"({"currency":"USD","per_tokens":1000000,"models":{"gpt-5":{"input":)") + QByteArray::number(input)
        + R"(,"output":10}}})";
}

class PriceDownloadTest : public UsageTest {
protected:
    HttpDouble http;
    HttpDouble::Reply next{200, catalogue(2), "application/json", {{"ETag", "\"v1\""}}};

    void SetUp() override
    {
        QFile::remove(PriceDownload::cachePath());
        UsageTest::SetUp();
        http.answer = [this](const HttpDouble::Request &) { return next; };
        store->download.source = [this] { return std::optional<PriceDownload::Source>({http.base(), {}}); };
    }
    void TearDown() override
    {
        QFile::remove(PriceDownload::cachePath());
        UsageTest::TearDown();
    }
    void fetch() { testing_support::wait(store->fetchPrices()); }
    std::optional<double> gpt5Input() const
    {
        const auto price = store->prices() ? store->prices()->price(QStringLiteral("gpt-5")) : std::nullopt;
        return price ? price->input : std::nullopt;
    }
    QByteArray cachedBytes() const
    {
        QFile file(PriceDownload::cachePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<QByteArray> lastIfNoneMatch() const
    {
        const auto &headers = http.requests.last().headers;
        return headers.contains("if-none-match") ? std::optional<QByteArray>(headers.value("if-none-match")) : std::nullopt;
    }
};
} // namespace

TEST_F(PriceDownloadTest, AServiceNamedAfterALoadWithoutOneIsAskedAtOnce)
{
    bool named = false;
    store->download.source = [&] { return named ? std::optional<PriceDownload::Source>({http.base(), {}}) : std::nullopt; };
    fetch();
    EXPECT_TRUE(http.requests.isEmpty());
    // The person signs in a minute later: the next load prices with the service's catalogue.
    named = true;
    time.clock.advanceSeconds(60);
    fetch();
    EXPECT_EQ(http.requests.size(), 1);
    EXPECT_EQ(gpt5Input(), 2);
}

TEST_F(PriceDownloadTest, AnHourlyConditionalRequestTakesOnlyAWholeCatalogue)
{
    fetch();
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_EQ(http.requests[0].target, QByteArray("/v1/prices"));
    EXPECT_EQ(lastIfNoneMatch(), std::nullopt);
    EXPECT_EQ(gpt5Input(), 2);
    EXPECT_EQ(cachedBytes(), catalogue(2)); // byte for byte
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prices.etag")), QStringLiteral("\"v1\""));

    // Not again within the hour, whatever happened.
    time.clock.advanceSeconds(59 * 60);
    fetch();
    EXPECT_EQ(http.requests.size(), 1);

    // Unchanged: nothing changes.
    next = HttpDouble::Reply{304, {}, "application/json", {}};
    time.clock.advanceSeconds(60);
    fetch();
    ASSERT_EQ(http.requests.size(), 2);
    EXPECT_EQ(lastIfNoneMatch(), QByteArray("\"v1\""));
    EXPECT_EQ(gpt5Input(), 2);

    // Broken bodies, a server error and a body past the bound are kept out: the list, the file and
    // the ETag stay, and the next request is still conditional.
    const QList<HttpDouble::Reply> refused{
        {200, R"({"per_tokens":1000000,"models":{}})", "application/json", {{"ETag", "\"v2\""}}},
        {200, "not json", "application/json", {{"ETag", "\"v3\""}}},
        {500, catalogue(9), "application/json", {}},
        {200, catalogue(9) + QByteArray(PriceDownload::maxBytes, ' '), "application/json", {{"ETag", "\"v4\""}}},
    };
    for (const auto &reply : refused) {
        next = reply;
        time.clock.advanceSeconds(3600);
        fetch();
        EXPECT_EQ(lastIfNoneMatch(), QByteArray("\"v1\"")) << reply.status;
        EXPECT_EQ(gpt5Input(), 2) << reply.body.left(40).toStdString();
        EXPECT_EQ(cachedBytes(), catalogue(2));
        EXPECT_EQ(defaults.stringValue(QStringLiteral("prices.etag")), QStringLiteral("\"v1\""));
    }

    // A new list without an ETag: taken, and the next request asks for the whole list.
    next = HttpDouble::Reply{200, catalogue(3), "application/json", {}};
    time.clock.advanceSeconds(3600);
    fetch();
    EXPECT_EQ(gpt5Input(), 3);
    EXPECT_FALSE(defaults.contains(QStringLiteral("prices.etag")));
    time.clock.advanceSeconds(3600);
    fetch();
    EXPECT_EQ(lastIfNoneMatch(), std::nullopt);

    // An ETag without the cached copy it stands for is not sent.
    defaults.setString(QStringLiteral("prices.etag"), QStringLiteral("\"v5\""));
    QFile::remove(PriceDownload::cachePath());
    time.clock.advanceSeconds(3600);
    fetch();
    EXPECT_EQ(lastIfNoneMatch(), std::nullopt);

    // A store made now starts from the cached copy.
    next = HttpDouble::Reply{200, catalogue(4), "application/json", {{"ETag", "\"v6\""}}};
    time.clock.advanceSeconds(3600);
    fetch();
    EXPECT_EQ(UsageStore(defaults).prices()->price(QStringLiteral("gpt-5"))->input, 4);
}

TEST_F(PriceDownloadTest, LoadsTogetherAskOnceAndANewCatalogueRepricesKeptReports)
{
    Box &a = add(QStringLiteral("alpha"));
    a.answer = [](const QString &, const QString &) {
        const QJsonObject row{{"session_id", "c1"}, {"day", "2025-02-10"},    {"agent", "codex"},
                              {"model", "gpt-5"},   {"billing", "sha256:ab"}, {"input_tokens", 1000000}};
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"rows", QJsonArray{row}}}).toJson(QJsonDocument::Compact));
    };
    auto first = store->load(UsagePeriod::lastMonth, false, *this);
    auto second = store->load(UsagePeriod::thisMonth, false, *this);
    testing_support::wait(std::move(first));
    testing_support::wait(std::move(second));
    EXPECT_EQ(http.requests.size(), 1);
    EXPECT_DOUBLE_EQ(store->reports().value(UsagePeriod::lastMonth).totalCost(), 2);

    next = HttpDouble::Reply{200, catalogue(5), "application/json", {{"ETag", "\"v2\""}}};
    time.clock.advanceSeconds(3600);
    QSignalSpy repriced(store.get(), &UsageStore::reportsChanged);
    testing_support::wait(store->chatUsage(QStringLiteral("c1"), *a.conn));
    EXPECT_EQ(http.requests.size(), 2);
    EXPECT_GE(repriced.count(), 1);
    EXPECT_DOUBLE_EQ(store->reports().value(UsagePeriod::lastMonth).totalCost(), 5);
}
