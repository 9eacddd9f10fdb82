/*
 * Draws one window holding a sample reply and hands pictures of it to a callback while the reply's
 * files and links are driven through their states. A fake server host supplies the files, and the
 * engine's own downloads and links singletons are driven from C++, so the QML views show the
 * result. The order matters: the host is set before the window is created, the transfers start
 * once the reply has settled, and the menu, QR sheet, pressed link and prompt follow one another
 * in that same window. Nothing moves on screen except while `settle` runs the event loop.
 */
#include "ReplyScreen.h"

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/ReplyFileFlow.h"
#include "chat/reply/views/ReplyDownloads.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "files/ServerFileDownloads.h"
#include "testing/FakeServerFileHost.h"
#include "testing/SampleChat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
// Both required properties have to be passed at creation, or the window is not made. `replyId` is
// the first part of the block keys used in `render`, and `objectName` is how `render` finds the
// view, so neither can change here alone.
const char replyWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript
AppWindow {
    id: window
    required property TranscriptContext transcript
    required property string reply
    width: 720
    height: 1500
    Rectangle { anchors.fill: parent; color: Env.colors.page }
    ReplyView {
        id: view
        objectName: "replyView"
        x: 24; y: 20
        width: window.width - 48
        text: window.reply
        replyId: "reply-shot"
        context: window.transcript
    }
    LinkPrompt {}
}
)";

// The order of the blocks matters to `render`. Counting top-level blocks from 0, the heading is 0,
// the table 3, the paragraph naming out/report.pdf 6 and the closing paragraph 9, which are the
// numbers in the keys c6 and c9. A block added above either paragraph shifts them.
const char replyText[] = R"(## Release build

The build finished. What changed:

- The **release script** now signs the archive
- Tests run in `ci/check.sh` before the upload
- [x] Version bumped
- [ ] Changelog written

| Step | Time | Result |
|:-----|-----:|--------|
| **Compile** | 42 s | ok |
| Test | 1 min 10 s | *ok*, `217` passed |
| Upload | 8 s | [see log](https://example.com/log) |

> The old key stays valid until June.
>
> > Rotate it before then.

```sh
./scripts/release --sign
```

The report is in `out/report.pdf`, with the data beside it.

```qr label="Staging"
https://staging.example.com/login
```

---

Logs and the image are attached below.
)";

// Gives the same home folder for any server and ignores each request to open something, so acting
// on a file opens no other view.
class NoPlaces : public ReplyFilePlaces {
public:
    std::optional<QString> home(const QUuid &) override { return QStringLiteral("/home/me"); }
    void openDocumentBeside(const QUuid &, const QString &, const QString &) override {}
    void openWebBeside(const QUuid &, const QString &, const QUrl &) override {}
    void showFileBesideChat(const QString &, const std::optional<QString> &, const QString &, const QString &,
                            const QUuid &) override
    {}
    void openSaved(const QUuid &, const std::optional<QString> &, const QString &, const QUrl &) override {}
};

// Runs the event loop for at least `ms` milliseconds. The 10 limits one round of event handling,
// not the whole wait, and a slow handler can make the call run over.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

// Returns 1 with no picture taken if the downloads singleton or the window is missing. Later
// failures are counted instead, and the run goes on to whatever can still be drawn.
int ReplyScreen::render(const std::function<void(QQuickWindow *, const QString &)> &grab)
{
    SampleConnection connection;
    const auto chat = SampleChat::model(connection);
    TranscriptContext context;
    context.setSession(chat.get());
    context.setInChat(true);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(replyWindow, QUrl(QStringLiteral("file:///screenshots/Reply.qml")));
    FakeServerFileHost host;
    NoPlaces places;
    QTemporaryDir folder;
    // This is the instance the engine also gives to QML, so the host, folder and opener set on it
    // below apply to the views in the window.
    auto *downloads = engine.singletonInstance<ReplyDownloads *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyDownloads"));
    if (!downloads) {
        std::fprintf(stderr, "reply: the downloads of the reply views are missing\n");
        return 1;
    }
    downloads->setHost(&host, &places);
    // The temporary folder is deleted with its contents when `folder` goes out of scope, so saved
    // copies do not outlast the call.
    downloads->setSaveFolder(folder.path());
    // Reports success without opening anything, so no outside program starts during the run.
    downloads->setSystemOpener([](const QUrl &) { return true; });

    const QString cwd = context.cwd();
    // The context must have a server by now, which is why the session is set on it first; an empty
    // optional must not be dereferenced.
    const QUuid server = *context.serverID();
    ServerFileDownloads &files = downloads->downloads();
    // Each key is the window's `replyId` followed by a block's place in `replyText`. A file filed
    // under c6 belongs to the paragraph about the report, one under c9 to the closing paragraph.
    const QString block = QStringLiteral("reply-shot/c6.b0");
    const QString last = QStringLiteral("reply-shot/c9.b0");
    host.ssh->files.insert(cwd + QStringLiteral("/out/report.pdf"), QByteArray(240000, 'r'));
    host.ssh->files.insert(cwd + QStringLiteral("/out/data.csv"), "a,b\n1,2\n");
    host.ssh->files.insert(cwd + QStringLiteral("/out/dump.tar.gz"), "stand-in");
    // The file holds eight bytes but is given a size of 350,000,000, so a very large download can
    // be shown without filling that much memory.
    host.ssh->reportedSizes.insert(cwd + QStringLiteral("/out/dump.tar.gz"), 350000000);
    host.ssh->files.insert(cwd + QStringLiteral("/logs/build.log"), QByteArray(3 * 1024 * 1024, 'l'));
    host.ssh->refused << QStringLiteral("/var/log/auth.log");
    host.ssh->files.insert(cwd + QStringLiteral("/shots/diagram.png"), "png");

    std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                      {{QStringLiteral("transcript"), QVariant::fromValue(&context)},
                                       {QStringLiteral("reply"), QString::fromUtf8(replyText)}})
                                                      : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "reply: the window could not be loaded: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->show();
    settle(900); // the reply settles and offers report.pdf
    // Takes a function that makes the task, not a task already made, because a QCoro task starts
    // running as soon as it is called. The callers copy their strings and ids into that function,
    // since the work may go on after the call returns.
    const auto run = [](std::function<QCoro::Task<void>()> work) {
        startTask("screenshot file", [work](TaskHandle) -> QCoro::Task<void> { co_await work(); });
    };
    run([&files, cwd, server, block] { return files.refresh(cwd + QStringLiteral("/out/data.csv"), {}, server, block); });
    run([&files, cwd, server, block] {
        return files.fetch(cwd + QStringLiteral("/out/dump.tar.gz"), {}, server, block, false, false);
    });
    run([&files, server, last] { return files.fetch(QStringLiteral("/var/log/auth.log"), {}, server, last, false, false); });
    files.markChecking(cwd + QStringLiteral("/shots/diagram.png"), server, last);
    // Set before the build.log fetch starts. That file's 3,145,728 bytes pass this limit of
    // 1,048,576, so its download stays under way in the picture, while the report's 240,000 bytes
    // stay below it and can be saved in full.
    host.ssh->holdReadsFrom = 1024 * 1024;
    run([&files, cwd, server, last] {
        return files.fetch(cwd + QStringLiteral("/logs/build.log"), {}, server, last, false, false);
    });
    settle(300);
    // The saved copy of the report, for its saved line.
    downloads->act(server.toString(QUuid::WithoutBraces), cwd + QStringLiteral("/out/report.pdf"), QStringLiteral("download"),
                   QString(), QString());
    settle(300);
    grab(window, QStringLiteral("reply-files"));

    int failures = 0;
    // The reply makes its link menu the first time it opens.
    QObject *menu = nullptr;
    // If the view or its method is not found, `made` stays empty and `menu` stays null, which
    // leads to the failure branch further down.
    if (QObject *view = window->findChild<QObject *>(QStringLiteral("replyView"))) {
        QVariant made;
        QMetaObject::invokeMethod(view, "madeLinkMenu", Q_RETURN_ARG(QVariant, made));
        menu = made.value<QObject *>();
    }
    if (menu) {
        auto *links = engine.singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
        const QVariantMap where{{QStringLiteral("serverID"), context.serverIdText()},
                                {QStringLiteral("chatID"), context.chatID()},
                                {QStringLiteral("cwd"), cwd}};
        // The link and its entries are set before the menu opens. The same menu object serves the
        // file link later, so it is closed before its contents are replaced.
        menu->setProperty("link", QStringLiteral("https://example.com/log"));
        menu->setProperty("entries", links->menu(QStringLiteral("https://example.com/log"), where));
        menu->setProperty("x", 120);
        menu->setProperty("y", 330);
        QMetaObject::invokeMethod(menu, "open");
        settle(300);
        grab(window, QStringLiteral("reply-link-menu"));
        QMetaObject::invokeMethod(menu, "close");
        menu->setProperty("link", QStringLiteral("out/report.pdf"));
        menu->setProperty("entries", links->menu(QStringLiteral("out/report.pdf"), where));
        menu->setProperty("x", 120);
        menu->setProperty("y", 560);
        QMetaObject::invokeMethod(menu, "open");
        settle(300);
        grab(window, QStringLiteral("reply-file-menu"));
        QMetaObject::invokeMethod(menu, "close");
        settle(100);
        // A web link shown as a QR code, from its menu.
        if (QObject *view = window->findChild<QObject *>(QStringLiteral("replyView"))) {
            // Untyped parameters of a QML function are seen from C++ as QVariant, so the strings
            // have to be wrapped or the call finds no match.
            QMetaObject::invokeMethod(view, "runLinkMenu", Q_ARG(QVariant, QStringLiteral("showQRCode")),
                                      Q_ARG(QVariant, QStringLiteral("https://example.com/log")));
            settle(400);
            grab(window, QStringLiteral("reply-link-qr"));
            for (QObject *sheet : window->findChildren<QObject *>(QStringLiteral("qrSheet")))
                QMetaObject::invokeMethod(sheet, "close");
            settle(200);
        }
        // A path link, drawn pressed while its open waits for a possible second click.
        QObject *pressedText = nullptr;
        int at = -1;
        // Walks the visual tree depth first, because items made by delegates need not be QObject
        // children of the window. Once a match is kept, the `!pressedText` test also stops later
        // texts from overwriting `at`.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == QStringLiteral("replyText") && !pressedText) {
                auto *document = item->property("textDocument").value<QQuickTextDocument *>();
                at = document ? int(document->textDocument()->toPlainText().indexOf(QStringLiteral("out/report.pdf"))) : -1;
                if (at >= 0)
                    pressedText = item;
            }
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(window->contentItem());
        if (pressedText) {
            // These objects are reached by property name, so renaming one in the views breaks this
            // step without a compile error.
            auto *filler = pressedText->property("filler").value<QObject *>();
            auto *pointer = filler->property("pointer").value<QObject *>();
            auto *clicks = pointer->property("clicks").value<QObject *>();
            QVariantMap range;
            // Asks about a position inside the link, not on its edge. If the text starts "The
            // report is in out/report.pdf", `at` is 17 and the position passed is 18.
            QMetaObject::invokeMethod(filler, "linkRange", Q_RETURN_ARG(QVariantMap, range), Q_ARG(int, at + 1));
            // The long interval keeps the pending open from running out during the 300 ms settle.
            // `cancelPendingOpen` then drops it once the picture is taken.
            clicks->setProperty("interval", 60000);
            QMetaObject::invokeMethod(clicks, "click", Q_ARG(int, 1), Q_ARG(QString, QStringLiteral("out/report.pdf")),
                                      Q_ARG(QString, QString()), Q_ARG(int, range.value(QStringLiteral("start")).toInt()),
                                      Q_ARG(int, range.value(QStringLiteral("length")).toInt()));
            settle(300);
            grab(window, QStringLiteral("reply-link-pressed"));
            QMetaObject::invokeMethod(clicks, "cancelPendingOpen");
            settle(100);
        } else {
            std::fprintf(stderr, "reply: no path link to press\n");
            ++failures;
        }
        links->prompt()->ask(QUrl(QStringLiteral("vscode://file/home/me/app/src/main.ts:12")));
        settle(800);
        grab(window, QStringLiteral("reply-link-prompt"));
        // Declining closes the question without the link being followed.
        links->prompt()->answer(false);
        settle(100);
    } else {
        // Counts as one failure, though all five pictures after the first are skipped, the
        // prompt's included.
        std::fprintf(stderr, "reply: no link menu\n");
        ++failures;
    }
    // Ends the reads still being held while the host and downloads exist, and the settle after it
    // lets the waiting tasks resume with the error and finish.
    for (Promise<void> &held : host.ssh->heldReads)
        held.failWith(CoreError::notConnected());
    settle(100);
    window->close();
    downloads->setHost(&host, &places);
    return failures;
}
