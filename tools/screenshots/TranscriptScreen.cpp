// A chat holding every kind of transcript item, all of its rows laid out in one tall window with
// every stretch and card open, drawn in every look.

#include "TranscriptScreen.h"

#include "Shooter.h"

#include "chat/session/SessionModel.h"
#include "chat/transcript/views/DiffData.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "testing/SampleChat.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// A chat holding every kind of transcript item, all of its rows laid out in one tall window.
const char *transcriptWindow = R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
AppWindow {
    id: window
    required property TranscriptContext transcript
    width: 760
    height: list.contentHeight + 40
    // The chat view's rows, every one laid out: an item's view or a work stretch.
    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        spacing: 14
        topMargin: 16
        leftMargin: 20
        rightMargin: 20
        model: TranscriptRowList { session: window.transcript.session }
        delegate: Item {
            id: row
            required property string rowId
            required property string kind
            required property var item
            required property var stretch
            required property bool live
            required property var turn
            width: list.width - list.leftMargin - list.rightMargin
            implicitHeight: loader.item ? loader.item.implicitHeight : 0
            Loader {
                id: loader
                width: row.width
                sourceComponent: row.kind === "work" ? workRow : itemRow
            }
            Component {
                id: itemRow
                TranscriptItemView { item: row.item; turn: row.turn; context: window.transcript }
            }
            Component {
                id: workRow
                WorkStretchView { stretch: row.stretch; live: row.live; context: window.transcript }
            }
        }
    }
}
)";


// Waits (at most a few seconds) until every diff in the window has its lines: they are worked
// out away from the main thread.
void awaitDiffs(QQuickWindow *window)
{
    const auto pending = [window] {
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *at = items.takeLast();
            for (const DiffData *diff : at->findChildren<DiffData *>(Qt::FindDirectChildrenOnly))
                if (!diff->ready())
                    return true;
            items += at->childItems();
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (pending() && timer.elapsed() < 5000)
        settle(20);
}

// The composer's dictation bar while it records a few seconds of speech, and while it transcribes;
// `grab` saves the window in every look under a name. The recorder and recogniser are stand-ins

} // namespace

namespace TranscriptScreen {

void run(Shooter &shooter)
{
    SampleConnection connection;
    const auto chat = SampleChat::model(connection);
    TranscriptContext context;
    context.setSession(chat.get());
    context.setInChat(true);
    // Every stretch open, and the cards of a command and of an edit with their output and diff.
    context.setSharesOpenTools(true);
    context.setToolOpen(QStringLiteral("tool:run-1"), true);
    context.setToolOpen(QStringLiteral("tool:edit-1"), true);
    QVariantMap openWork;
    for (const TranscriptRow &row : chat->settledRows() + chat->liveRows())
        if (row.isWork())
            openWork.insert(row.id(), true);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(transcriptWindow, QUrl(QStringLiteral("file:///screenshots/Transcript.qml")));
    std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                      {{QStringLiteral("transcript"), QVariant::fromValue(&context)}})
                                                      : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "transcript: the window could not be loaded: %s\n", qPrintable(component.errorString()));
        shooter.fail();
    } else {
        if (QObject *list = window->findChild<QObject *>(QStringLiteral("transcriptList")))
            list->setProperty("openWork", openWork);
        window->show();
        for (const Look &look : looks) {
            Shooter::wear(look);
            settle(100);
            awaitDiffs(window);
            settle(300);
            shooter.save(window, QStringLiteral("transcript"), look);
        }
    }
}

} // namespace TranscriptScreen
