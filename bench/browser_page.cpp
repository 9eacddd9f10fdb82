// The browser agent in a live page (Qt WebEngine under an Xvfb of its own, the page from a web
// server on loopback): "read" of a page of 2,000 elements, "describe" of one element and "click"
// on a button, each as the in-page script call alone (through the page's bridge) and as the
// agent's whole request (with the load wait before a read, and the page settling after an act);
// of the read also the parse of its answer here and the load wait alone.
// Median and p95 over 30 runs after 3 to warm up; the whole requests are judged MET or MISSED
// against their targets by the median.

#include "../tests/browser/web/WebTestServer.h"
#include "../tests/browser/web/Xvfb.h"

#include "browser/BrowserAgent.h"
#include "browser/BrowserAgentHost.h"
#include "browser/BrowserItemStore.h"
#include "browser/GuardRails.h"
#include "browser/PageWaits.h"
#include "browser/web/views/BrowserTabs.h"
#include "browser/web/views/WebAgentTab.h"
#include "browser/web/views/WebDownloads.h"
#include "browser/WebEngineStart.h"
#include "browser/web/views/WebProfile.h"
#include "browser/web/views/WebTab.h"
#include "core/Defaults.h"
#include "servers/ServerStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int warmUp = 3;
constexpr int runs = 30;

// Runs the event loop until the task ends, as the app's own loop would: waking the moment the
// page answers (a wait that polls would add its polling interval to every figure).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto running = runner();
    if (!result) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!result) {
        std::fprintf(stderr, "no answer within a minute\n");
        xvfb::stop();
        std::_Exit(1);
    }
    return std::move(*result);
}

class OneTabHost final : public BrowserAgentHost {
public:
    QUuid server = QUuid::createUuid();
    BrowserItem entry;
    std::unique_ptr<WebAgentTab> live;

    QList<BrowserItem> chatItems(const QString &, const QUuid &) const override { return {entry}; }
    std::optional<QUuid> currentBrowserItem(const QString &, const QUuid &) const override { return entry.id; }
    std::optional<BrowserItem> item(const QUuid &id) const override
    {
        return id == entry.id ? std::optional<BrowserItem>(entry) : std::nullopt;
    }
    AgentTab *tab(const QUuid &) override { return live.get(); }
    QString chatName(const QString &, const QUuid &) const override { return QStringLiteral("The chat"); }
    void revealTab(const QString &, const BrowserItem &) override {}
    BrowserItem openItem(const BrowserItem::Kind &, const QUuid &, const QString &) override { return {}; }
    BrowserItem addBlankItem(const QUuid &, const QString &) override { return {}; }
    void linkToChat(const QString &, const BrowserItem &) override {}
    void closePage(const QUuid &) override {}
    QUrl localAddress(const QUrl &url, const QUuid &) const override { return url; }
    bool supportsOpenings(const QUuid &) const override { return false; }
    void reportActive(const QUuid &, const QString &) override {}
};

// 1,000 paragraphs, each with a link and a button: 2,000 elements.
QByteArray manyElements()
{
    QByteArray body;
    for (int i = 0; i < 1000; ++i)
        body += "<p>Item " + QByteArray::number(i) + " has a few words of text. <a href=\"/item/" + QByteArray::number(i)
            + "\">Open item " + QByteArray::number(i) + "</a> <button>Keep " + QByteArray::number(i) + "</button></p>\n";
    return "<!doctype html><html><head><title>Many</title></head><body>" + body + "</body></html>";
}

// One line of figures; with a limit, the median is judged against it.
void report(const char *what, std::vector<double> ms, const char *target, std::optional<double> limitMs = std::nullopt)
{
    if (ms.empty()) {
        std::printf("%s: no timings%s\n", what, limitMs ? "  MISSED" : "");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-44s median %7.1f ms  p95 %7.1f ms  slowest %7.1f ms%s%s%s\n", what, median,
                ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(), *target ? "  target: " : "", target,
                !limitMs                ? ""
                    : median < *limitMs ? "  MET"
                                        : "  MISSED");
}

std::vector<double> timed(const std::function<bool()> &once)
{
    std::vector<double> ms;
    for (int i = 0; i < warmUp + runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!once())
            return {};
        if (i >= warmUp)
            ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    return ms;
}

int measure()
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    WebProfile profile(defaults, folder.filePath(QStringLiteral("Web")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ServerStore servers(folder.filePath(QStringLiteral("servers.json")));
    BrowserItemStore items(folder.filePath(QStringLiteral("browser.json")));
    WebDownloads downloads;
    WebTabContext context;
    context.items = &items;
    context.sources = {&servers, nullptr, nullptr, &items};
    context.profile = &profile;
    context.engine = &engine;
    BrowserTabs tabs(context, &downloads);
    QQuickWindow window;
    window.resize(1200, 900);
    window.show();

    WebTestServer web;
    web.page("/many", manyElements());
    web.page("/act",
             "<!doctype html><html><head><title>Act</title></head><body><button id=b style=\"margin:40px\" "
             "onclick=\"this.dataset.n = (+this.dataset.n || 0) + 1\">Press me</button></body></html>");

    OneTabHost host;
    BrowserAgent agent(defaults, StandardGuardRails::shared());
    agent.setHost(&host);
    agent.access().setAccess(AgentAccess::Access::drive, web.url(QStringLiteral("/")), QStringLiteral("c1"), std::nullopt, false);
    agent.access().setAskPolicy(AgentAccess::AskPolicy::never, QStringLiteral("c1"));

    auto open = [&](const char *path) -> WebTab * {
        host.entry = items.open(BrowserItem::Kind::web(web.url(QString::fromLatin1(path))), host.server, QStringLiteral("c1"));
        WebTab *tab = tabs.tab(host.entry);
        if (!tab || !tab->view())
            return nullptr;
        tab->view()->setParentItem(window.contentItem());
        tab->view()->setSize(QSizeF(window.width(), window.height()));
        QSignalSpy ended(tab, &WebTab::loadEnded);
        tab->start();
        if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 30000))
            return nullptr;
        host.live = std::make_unique<WebAgentTab>(tab);
        return tab;
    };
    int n = 0;
    auto request = [&](const QString &op, const QJsonObject &args) {
        return await(
            agent.handleRequest(QStringLiteral("r") + QString::number(++n), host.server, QStringLiteral("c1"), op, args));
    };
    auto script = [&](const QString &op, const QJsonObject &args) -> std::optional<QJsonValue> {
        return await([](WebAgentTab *t, QString o, QJsonObject a) -> QCoro::Task<std::optional<QJsonValue>> {
            try {
                co_return co_await t->callScript(o, a);
            } catch (...) {
                co_return std::nullopt;
            }
        }(host.live.get(), op, args));
    };

    if (!open("/many")) {
        std::fprintf(stderr, "the page of 2,000 elements did not load\n");
        return 1;
    }
    const auto page = script(QStringLiteral("read"), {});
    const qsizetype listed = page ? page->toObject().value(QStringLiteral("elements")).toArray().size() : 0;
    std::printf("page of %lld listed elements, %lld characters of text\n", qlonglong(listed),
                qlonglong(page ? page->toObject().value(QStringLiteral("text")).toString().size() : 0));
    report("read, in-page script (2,000 elements)", timed([&] { return script(QStringLiteral("read"), {}).has_value(); }),
           "< 100 ms");
    // Of the script call: the answer's JSON as the bridge parses it, on this side.
    const QByteArray answer = page ? QJsonDocument(QJsonArray{*page}).toJson(QJsonDocument::Compact) : QByteArray();
    report("read, its answer parsed here", timed([&] { return !QJsonDocument::fromJson(answer).isNull(); }), "");
    // The agent's read as its tool call makes it: the load wait, the read, the log and the answer.
    report("read, whole request (load wait included)",
           timed([&] { return std::holds_alternative<QJsonObject>(request(QStringLiteral("read"), {})); }), "median < 100 ms",
           100);
    // Of the whole request: the wait before the read, for a page that is quiet all along.
    report("read, its load wait alone", timed([&] {
               return await([](AgentTab &t) -> QCoro::Task<bool> { co_return co_await page_waits::waitForLoad(t); }(*host.live));
           }),
           "");

    if (!open("/act")) {
        std::fprintf(stderr, "the page to act in did not load\n");
        return 1;
    }
    const auto read = script(QStringLiteral("read"), {});
    const QString ref = read
        ? read->toObject().value(QStringLiteral("elements")).toArray().at(0).toObject().value(QStringLiteral("ref")).toString()
        : QString();
    const QJsonObject which{{QStringLiteral("ref"), ref}};
    report("describe, in-page script", timed([&] { return script(QStringLiteral("describe"), which).has_value(); }), "");
    // Describing acts in nothing: on a still page its settle answers at once.
    report("describe, whole request (settle included)",
           timed([&] { return std::holds_alternative<QJsonObject>(request(QStringLiteral("describe"), which)); }),
           "median < 50 ms", 50);
    bool real = true;
    report("click, whole request (real click, settle)", timed([&] {
               const auto outcome = request(QStringLiteral("click"), which);
               if (!std::holds_alternative<QJsonObject>(outcome))
                   return false;
               real = real && std::get<QJsonObject>(outcome).value(QStringLiteral("real")).toBool();
               return true;
           }),
           "median < 470 ms (0.12 s of real input, 300 ms of quiet after it, 50 ms more)", 470);
    const auto clicks = await(host.live->webTab()->runScript(QStringLiteral("return document.getElementById('b').dataset.n;")));
    std::printf("clicks the page counted: %s (real events: %s)\n", clicks ? qPrintable(clicks->toString()) : "none",
                real ? "yes" : "no");
    agent.setHost(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int display = xvfb::start();
    if (display < 0) {
        std::fprintf(stderr, "needs Xvfb, which did not start\n");
        return 1;
    }
    xvfb::useDisplay(display);
    WebEngineStart::prepare();
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        result = measure();
    }
    xvfb::stop();
    return result;
}
