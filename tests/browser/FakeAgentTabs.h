/*
 * Runs agent code without a web engine: a fake host keeps the entries of chats and owns the tabs
 * behind the web entries, and the agent reaches a tab through its entry's id. Script calls are
 * looked up in a table the test fills, and real input is written to a list, with hooks that run in
 * the middle of a call so a test can change the page under the agent. The coroutines finish
 * without waiting. An address is held twice, in the tab and in its entry, and a move has to reach
 * both.
 */
#pragma once

// A stand-in for the browser's web tabs and the app around the browser agent: tabs whose page
// state the test sets and whose in-page script answers what the test put in, chats with their
// entries, and a record of what the agent asked of the app.

#include "browser/AgentTab.h"
#include "browser/BrowserAgentHost.h"
#include "browser/GuardRails.h"
#include "core/Errors.h"

#include <QHash>
#include <QJsonDocument>
#include <QSizeF>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace agent_test {
inline QUrl url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}
// Text that does not parse, or whose top level is an array, gives an empty object and no error, so
// a slip in a test's JSON shows up as missing keys.
inline QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Guard rails by fixed words: hosts with "bank" are sensitive, "cc-number" or "card" fields take
// payments, addresses with "/pay" are payment actions, "pw" fields are refused, and labels with
// "Pay" act.
class WordRails final : public GuardRails {
public:
    bool isSensitiveSite(const QString &host) const override { return host.contains(QStringLiteral("bank")); }
    bool isPaymentField(const QString &autocomplete, const QString &name, const QString &) const override
    {
        return autocomplete == QLatin1String("cc-number") || name == QLatin1String("card");
    }
    bool isPaymentAction(const QString &action) const override { return action.contains(QStringLiteral("/pay")); }
    bool isRefusedField(const QString &inputType, const QString &) const override { return inputType == QLatin1String("pw"); }
    bool isConsequentialLabel(const QString &name) const override { return name.contains(QStringLiteral("Pay")); }
    QString typingRefusedMessage() const override { return QStringLiteral("No."); }
};
} // namespace agent_test

class FakeAgentTab final : public AgentTab {
public:
    std::optional<QUrl> url;
    // Raised by agentNavigate, and by goBack when there is a page to go to. Setting url by hand or
    // through FakeBrowserHost::go leaves it alone, so a test that means a new page raises it too.
    int commits = 0;
    std::optional<QString> failure;
    bool started = false;
    bool loading = false;
    std::optional<QUrl> waiting;
    QStringList sites;
    QString title = QStringLiteral("A page");
    std::optional<QUrl> back;
    // The script's answers by op; an op without one fails.
    QHash<QString, QJsonValue> answers;
    // Runs first on each call (it may throw as the page's script would).
    std::function<void(const QString &op)> onCall;
    // Each entry is the op, a space and the arguments as compact JSON. QJsonObject sorts its keys,
    // so the text does not depend on the order they were put in.
    QStringList calls;
    QSizeF view{800, 600};
    bool inWindow = true;

    std::optional<QUrl> itemURL() const override { return url; }
    int committed() const override { return commits; }
    std::optional<QString> problem() const override { return failure; }
    bool hasStarted() const override { return started; }
    void start() override { started = true; }
    bool isLoading() const override { return loading; }
    std::optional<QUrl> waitingToOpen() const override { return waiting; }
    void setWaitingToOpen(const std::optional<QUrl> &to) override { waiting = to; }
    QStringList agentSites() const override { return sites; }
    void addAgentSite(const QString &site) override
    {
        if (!sites.contains(site))
            sites << site;
    }
    void noteAgentSite(const QString &site) override { sites = QStringList{site}; }
    void agentNavigate(const QUrl &to) override
    {
        // Address and count change before the hook runs, so the hook sees the new page. loading,
        // title and back stay as the test left them.
        url = to;
        ++commits;
        if (onNavigate)
            onNavigate(to);
    }
    std::function<void(const QUrl &)> onNavigate;
    QString pageTitle() const override { return title; }
    std::optional<QUrl> backAddress() const override { return back; }
    // The arguments are taken by value so that the coroutine's frame holds its own copies. A throw
    // in here is kept in the task and comes out where the caller awaits it.
    QCoro::Task<QJsonValue> callScript(QString op, QJsonObject args) override
    {
        // Recorded before anything below can throw, so a failed call is listed as well.
        calls << op + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        // The table is read after the hook, so the hook can still set the answer to this very
        // call.
        if (onCall)
            onCall(op);
        const auto it = answers.constFind(op);
        if (it == answers.cend())
            throw std::runtime_error("the page did not answer");
        co_return *it;
    }
    std::optional<QPointF> viewPoint(QPointF page) const override
    {
        // The edges count as inside: with the default view 800,600 is a point and 801,600 is none.
        // Page and view share one origin and scale here, so the point comes back unchanged.
        if (!inWindow || page.x() < 0 || page.y() < 0 || page.x() > view.width() || page.y() > view.height())
            return std::nullopt;
        return page;
    }

    // Real input as it reached the page, in order: "click 50,30", "press 50,30", "select all",
    // "insert <text>", "key <text>", "keyboard back", and "back" for going back.
    QStringList input;
    bool shown = false;
    double zoomFactor = 1;
    // Runs on each real event (a page's own handlers).
    std::function<void(const QString &event)> onInput;
    // The pictures asked for (region and width), and the PNG bytes each gives.
    QList<std::pair<QSizeF, std::optional<int>>> pictures;
    std::function<QByteArray(QSizeF, std::optional<int>)> pictureOf = [](QSizeF, std::optional<int>) {
        return QByteArray("png");
    };
    std::pair<QByteArray, bool> whole{QByteArray("whole"), false};

    void note(const QString &event)
    {
        // Listed first, so the hook finds its own event at the end of input.
        input << event;
        if (onInput)
            onInput(event);
    }
    static QString at(QPointF p) { return QString::number(p.x()) + QLatin1Char(',') + QString::number(p.y()); }
    void goBack() override
    {
        // The hook in note still sees the page being left. There is one step of history: back is
        // emptied, so a second call is recorded but moves nothing. onNavigate does not run, so the
        // tab's entry keeps its address.
        note(QStringLiteral("back"));
        if (back) {
            url = *back;
            back.reset();
            ++commits;
        }
    }
    bool isShown() const override { return shown; }
    QCoro::Task<void> realClick(QPointF p) override
    {
        note(QStringLiteral("click ") + at(p));
        co_return;
    }
    QCoro::Task<void> realPress(QPointF p) override
    {
        note(QStringLiteral("press ") + at(p));
        co_return;
    }
    std::function<void()> keepKeyboard() override
    {
        // The event is recorded when the returned function is called, not when it is asked for. It
        // holds a plain pointer, so the tab must still exist then.
        return [this] { note(QStringLiteral("keyboard back")); };
    }
    void selectAll() override { note(QStringLiteral("select all")); }
    void insertText(const QString &text) override { note(QStringLiteral("insert ") + text); }
    void pressKey(const QString &text, int) override { note(QStringLiteral("key ") + text); }
    double zoom() const override { return zoomFactor; }
    QCoro::Task<QByteArray> picture(QSizeF region, std::optional<int> width) override
    {
        pictures.append({region, width});
        co_return pictureOf(region, width);
    }
    QCoro::Task<std::pair<QByteArray, bool>> wholePage() override { co_return whole; }
};

class FakeBrowserHost final : public BrowserAgentHost {
public:
    QList<BrowserItem> items;
    // Owns the tabs. Each sits behind its own pointer, so a reference from addWeb stays good while
    // others are added, until close erases its id.
    std::map<QUuid, std::unique_ptr<FakeAgentTab>> tabs;
    // (server, chat) -> the item ids of the chat's pane, and its current one.
    QMap<std::pair<QUuid, QString>, QList<QUuid>> panes;
    // Set by the test: adding, opening and closing entries do not touch it.
    QMap<std::pair<QUuid, QString>, QUuid> current;
    QStringList revealed;
    QStringList reported;
    QStringList linked;
    QStringList closed;
    bool openings = false;

    // A web entry of a chat with a live tab at `url`.
    FakeAgentTab &addWeb(const QUuid &server, const QString &chat, const QUrl &url,
                         std::optional<QString> openingID = std::nullopt)
    {
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = server;
        item.kind = BrowserItem::Kind::web(url);
        item.fromChat = chat;
        item.openingID = std::move(openingID);
        items << item;
        panes[{server, chat}] << item.id;
        auto tab = std::make_unique<FakeAgentTab>();
        tab->url = url;
        // A page that has loaded and is quiet.
        tab->answers.insert(QStringLiteral("settled"), QJsonObject{{QStringLiteral("settled"), true}});
        tab->answers.insert(QStringLiteral("ready"), QJsonObject{{QStringLiteral("complete"), true}});
        FakeAgentTab &out = *tab;
        tabs[item.id] = std::move(tab);
        return out;
    }
    QUuid idOf(const FakeAgentTab &tab) const
    {
        // Finds the tab by its place in memory; a tab this host does not own gives a null id.
        for (const auto &[id, t] : tabs)
            if (t.get() == &tab)
                return id;
        return {};
    }
    void close(const QUuid &id)
    {
        // The id leaves the entries, the panes and the tabs together. The last step destroys the
        // tab, so references to it end here.
        items.removeIf([&](const BrowserItem &i) { return i.id == id; });
        for (auto &pane : panes)
            pane.removeAll(id);
        tabs.erase(id);
    }
    // The tab's page moved on: its entry follows.
    void go(FakeAgentTab &tab, const QUrl &url)
    {
        tab.url = url;
        for (BrowserItem &i : items)
            if (i.id == idOf(tab))
                i.kind = BrowserItem::Kind::web(url);
    }

    QList<BrowserItem> chatItems(const QString &chatID, const QUuid &serverID) const override
    {
        QList<BrowserItem> out;
        // The pane sets the order. A chat without a pane gives an empty list, and an id whose
        // entry is gone is passed over.
        for (const QUuid &id : panes.value({serverID, chatID}))
            if (const auto i = item(id))
                out << *i;
        return out;
    }
    std::optional<QUuid> currentBrowserItem(const QString &chatID, const QUuid &serverID) const override
    {
        const auto it = current.constFind({serverID, chatID});
        return it == current.cend() ? std::nullopt : std::optional<QUuid>(*it);
    }
    std::optional<BrowserItem> item(const QUuid &id) const override
    {
        for (const BrowserItem &i : items)
            if (i.id == id)
                return i;
        return std::nullopt;
    }
    AgentTab *tab(const QUuid &itemID) override
    {
        const auto it = tabs.find(itemID);
        // A document from openItem has an entry but no tab, so null is an ordinary answer. The
        // host keeps ownership.
        return it == tabs.end() ? nullptr : it->second.get();
    }
    QString chatName(const QString &chatID, const QUuid &) const override { return QStringLiteral("Chat ") + chatID; }
    void revealTab(const QString &chatID, const BrowserItem &item) override
    {
        revealed << chatID + QLatin1Char(' ') + item.id.toString();
    }
    void reportActive(const QUuid &, const QString &chatID) override { reported << chatID; }
    BrowserItem openItem(const BrowserItem::Kind &kind, const QUuid &serverID, const QString &chatID) override
    {
        // An entry of the same kind on the same server is reused whichever chat asks; it keeps its
        // first chat and is not added to the asker's pane.
        for (const BrowserItem &i : items)
            if (i.kind == kind && i.serverID == serverID)
                return i;
        if (kind.isWeb())
            return *item(idOf(addWeb(serverID, chatID, *kind.url)));
        BrowserItem doc;
        doc.id = QUuid::createUuid();
        doc.serverID = serverID;
        doc.kind = kind;
        doc.fromChat = chatID;
        items << doc;
        panes[{serverID, chatID}] << doc.id;
        return doc;
    }
    BrowserItem addBlankItem(const QUuid &serverID, const QString &chatID) override
    {
        FakeAgentTab &tab = addWeb(serverID, chatID, QUrl(QStringLiteral("about:blank")));
        // Makes the entry follow agentNavigate; web entries from openItem have no such hook. The
        // reference is to the tab that holds the hook, so the hook does not outlive it.
        tab.onNavigate = [this, &tab](const QUrl &to) { go(tab, to); };
        return *item(idOf(tab));
    }
    void linkToChat(const QString &chatID, const BrowserItem &item) override
    {
        linked << chatID + QLatin1Char(' ') + item.title();
    }
    void closePage(const QUuid &itemID) override
    {
        // The title is read first because close removes the entry. An unknown id records the title
        // of an empty item.
        closed << item(itemID).value_or(BrowserItem()).title();
        close(itemID);
    }
    QUrl localAddress(const QUrl &url, const QUuid &) const override { return url; }
    bool supportsOpenings(const QUuid &) const override { return openings; }
};
