// The terminal views offscreen: a shell's output drawn and redrawn only where it changed, keys and
// pastes going to the shell, the grid following the view's room through the throttle, a second
// view filled from the shell's history, the keyboard focus rules, and the screen's bars and
// commands.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "TestSupport.h"
#include "connection/ConnectionTerminals.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalFontSize.h"
#include "terminal/TerminalModel.h"
#include "terminal/views/TerminalScreenModel.h"
#include "terminal/views/TerminalView.h"
#include "testing/ConnectionFakes.h"
#include "testing/FakeSsh.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSGTexture>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;

namespace {
TerminalInfo shellInfo(const QString &id, int cols = 80, int rows = 24)
{
    TerminalInfo info;
    info.id = id;
    info.title = QStringLiteral("Terminal");
    info.cols = cols;
    info.rows = rows;
    info.status = QStringLiteral("running");
    return info;
}

QString rowText(const TerminalView &view, int row)
{
    return view.engine().text({row, 0}, {row, view.cols() - 1});
}

class TerminalViewTest : public ViewTest {
protected:
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("box"));
    ServerConnection &conn = fixture.app->connection(server.id);
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    std::shared_ptr<FakeSshTerminal> shell = std::make_shared<FakeSshTerminal>();
    std::shared_ptr<TerminalModel> model;

    void SetUp() override
    {
        ViewTest::SetUp();
        fixture.usedKeys << QStringLiteral("terminal.fontSize") << QStringLiteral("terminal.lastGrid.full")
                         << QStringLiteral("terminal.lastGrid.pane");
        EngineApp::set(engine(), fixture.app.get());
        conn.setDaemon(daemon);
        model = std::make_shared<TerminalModel>(shellInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
        conn.connectionTerminals().models.insert(model->info().id, model);
        conn.setTerminals({model->info()});
    }
    void advance(Duration d)
    {
        fixture.time.clock.advance(d);
        view_test::drain();
    }
    TerminalView *hosted(const QString &objectName = QStringLiteral("terminalView"))
    {
        return qobject_cast<TerminalView *>(item(objectName));
    }
    // Counts the textures freed, and those freed where a frame could still draw them: on the GUI
    // thread outside the window's synchronisation and rendering (with the threaded render loop
    // the render thread draws while the GUI thread goes on).
    struct TextureWatch {
        std::shared_ptr<std::atomic<bool>> inFrame = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<int>> freed = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<int>> freedUnsafely = std::make_shared<std::atomic<int>>(0);

        void watchWindow(QQuickWindow *win)
        {
            auto frame = inFrame;
            QObject::connect(
                win, &QQuickWindow::beforeSynchronizing, win, [frame] { *frame = true; }, Qt::DirectConnection);
            QObject::connect(
                win, &QQuickWindow::afterRendering, win, [frame] { *frame = false; }, Qt::DirectConnection);
        }
        void watch(const QList<QSGTexture *> &textures)
        {
            for (QSGTexture *texture : textures)
                QObject::connect(
                    texture, &QObject::destroyed, texture,
                    [frame = inFrame, freed = freed, unsafe = freedUnsafely] {
                        ++*freed;
                        if (!*frame && QThread::currentThread() == QCoreApplication::instance()->thread())
                            ++*unsafe;
                    },
                    Qt::DirectConnection);
        }
    };
    void type(QQuickItem *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(target, &press);
    }
};
} // namespace

TEST_F(TerminalViewTest, DrawsTheShellAndRepaintsOnlyTheRowsThatChanged)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalHost"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())}}, QSize(800, 500)));
    TerminalView *view = hosted();
    ASSERT_TRUE(view);
    shell->push("\x1b[1;32mhello\x1b[0m world\r\n$ ");
    EXPECT_EQ(rowText(*view, 0), QStringLiteral("hello world"));
    EXPECT_EQ(rowText(*view, 1), QStringLiteral("$"));
    const QImage first = grab();
    // Green text on the first row: some pixel there is mostly green.
    bool green = false;
    for (int x = 12; x < 12 + 5 * int(view->cellWidth()) && !green; ++x)
        for (int y = 6; y < 6 + int(view->cellHeight()) && !green; ++y) {
            const QColor c = first.pixelColor(x, y);
            green = c.green() > 120 && c.red() < 120 && c.blue() < 120;
        }
    EXPECT_TRUE(green);

    // The cursor stands after the prompt, drawn over the background while the view has the keyboard.
    ASSERT_TRUE(view_test::waitFor([&] { return view->hasActiveFocus(); }));
    const QImage focused = grab();
    ASSERT_TRUE(view->engine().cursorVisible());
    EXPECT_EQ(view->engine().cursor(), (TerminalPos{1, 2}));
    const QPointF cursorAt = view->mapToScene(QPointF(2.5 * view->cellWidth(), 1.5 * view->cellHeight()));
    EXPECT_NE(focused.pixelColor(cursorAt.toPoint()),
              focused.pixelColor(view->mapToScene(QPointF(40 * view->cellWidth(), 10 * view->cellHeight())).toPoint()));

    // Typing on one row paints that row again, not the screen.
    const quint64 painted = view->paintedRows();
    shell->push("ls");
    grab();
    EXPECT_EQ(view->paintedRows() - painted, 1u);

    // Output that scrolls moves the rows' pictures: only the rows that came in are painted.
    for (int i = 0; i < view->rows(); ++i)
        shell->push("\r\nline");
    grab();
    const quint64 beforeScroll = view->paintedRows();
    shell->push("\r\nnew one");
    grab();
    EXPECT_LE(view->paintedRows() - beforeScroll, 2u);
    EXPECT_EQ(rowText(*view, view->rows() - 1), QStringLiteral("new one"));
    EXPECT_GT(view->scrollbackLines(), 0);
}

TEST_F(TerminalViewTest, RowPicturesAreFreedOnlyWhereNoFrameDrawsThem)
{
    // An agent's sign-in sheet shows its terminal in a Loader, which takes the view out of the
    // window and deletes it later once the sign-in program ends.
    QObject *root = loadSource(R"(
        import QtQuick
        import Vantle.Terminal
        Item {
            property var terminal: null
            anchors.fill: parent
            Loader {
                anchors.fill: parent
                active: parent.terminal !== null
                sourceComponent: TerminalHost { model: terminal; remembersSize: false }
            }
        })",
                               QSize(800, 500));
    ASSERT_TRUE(root);
    TextureWatch watch;
    watch.watchWindow(window());
    root->setProperty("terminal", QVariant::fromValue(model.get()));
    shell->push("first\r\nsecond\r\n$ ");
    grab();
    TerminalView *view = hosted();
    ASSERT_TRUE(view);
    const QList<QSGTexture *> shown = view->rowTextures();
    ASSERT_EQ(shown.size(), view->rows());
    watch.watch(shown);

    root->setProperty("terminal", QVariant::fromValue<QObject *>(nullptr));
    view_test::drain();
    ASSERT_FALSE(hosted()) << "the Loader deleted its terminal";
    grab();
    EXPECT_EQ(*watch.freed, shown.size()) << "the next frame frees the pictures of the view that left";
    EXPECT_EQ(*watch.freedUnsafely, 0);

    // A view whose window goes first gives its pictures up with the window's scene graph, and
    // has none left to free when it goes itself.
    auto other = std::make_unique<QQuickWindow>();
    other->resize(400, 300);
    TextureWatch second;
    second.watchWindow(other.get());
    auto orphan = std::make_unique<TerminalView>();
    orphan->setModel(model.get());
    orphan->setSize(QSizeF(400, 300));
    orphan->setParentItem(other->contentItem());
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    other->grabWindow();
    ASSERT_TRUE(view_test::waitFor([&] { return !orphan->rowTextures().isEmpty(); }));
    const QList<QSGTexture *> drawn = orphan->rowTextures();
    ASSERT_FALSE(drawn.isEmpty());
    second.watch(drawn);
    other.reset();
    EXPECT_EQ(*second.freed, drawn.size());
    EXPECT_TRUE(orphan->rowTextures().isEmpty());
    orphan.reset();
    EXPECT_EQ(*second.freed, drawn.size());
}

TEST_F(TerminalViewTest, KeysAndPastesGoToTheShell)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalHost"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())}}, QSize(800, 500)));
    TerminalView *view = hosted();
    ASSERT_TRUE(view_test::waitFor([&] { return view->hasActiveFocus(); })) << "a terminal in a window takes the keyboard";
    EXPECT_TRUE(view->property("keepsControlKeys").toBool());

    type(view, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    type(view, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    type(view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type(view, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    type(view, Qt::Key_Up);
    type(view, Qt::Key_B, Qt::AltModifier, QStringLiteral("b"));
    view_test::drain();
    EXPECT_EQ(shell->written,
              QByteArray("ls\r\x03\x1b[A\x1b"
                         "b"));

    // A focused terminal keeps its control keys from the menus; Ctrl+Shift+C and V are its copy
    // and paste.
    QKeyEvent control(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &control);
    EXPECT_TRUE(control.isAccepted());
    QKeyEvent zoom(QEvent::ShortcutOverride, Qt::Key_Minus, Qt::ControlModifier);
    zoom.ignore();
    QCoreApplication::sendEvent(view, &zoom);
    EXPECT_FALSE(zoom.isAccepted());

    shell->written.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("echo one\necho two"));
    type(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("V"));
    view_test::drain();
    EXPECT_EQ(shell->written, QByteArray("echo one\recho two"));
    // Once the program asks for bracketed paste the paste is wrapped.
    shell->push("\x1b[?2004h");
    shell->written.clear();
    view->paste();
    view_test::drain();
    EXPECT_EQ(shell->written, QByteArray("\x1b[200~echo one\recho two\x1b[201~"));
    EXPECT_EQ(model->bracketedPaste(), true);

    // Selected text is copied as it reads.
    shell->push("\r\nresult text\r\n");
    view->selectAll();
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("result text")));
    type(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("C"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("result text")));
}

TEST_F(TerminalViewTest, TheGridFollowsTheRoomAndTheShellIsResizedOnceItSettles)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalHost"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                      {QStringLiteral("width"), 800},
                      {QStringLiteral("height"), 500}},
                     QSize(800, 500)));
    TerminalView *view = hosted();
    const QSize first = view->gridFor(QSizeF(800 - 24, 500 - 12));
    EXPECT_EQ(view->cols(), first.width());
    EXPECT_EQ(view->rows(), first.height());
    advance(1s);
    EXPECT_EQ(shell->cols, quint32(first.width()));
    EXPECT_EQ(shell->rows, quint32(first.height()));
    EXPECT_EQ(model->info().cols, first.width());

    // A burst of sizes: the view takes at most one every 0.1 s, and the shell hears nothing until
    // the grid settles, then the last grid.
    const int resizes = shell->resizes;
    for (int w : {700, 650, 600}) {
        root()->setProperty("width", w);
        root()->setProperty("height", 400);
        view_test::drain();
        advance(20ms);
    }
    EXPECT_EQ(view->cols(), view->gridFor(QSizeF(700 - 24, 400 - 12)).width()) << "the first size at once, the rest wait";
    advance(100ms);
    const QSize last = view->gridFor(QSizeF(600 - 24, 400 - 12));
    EXPECT_EQ(view->cols(), last.width());
    EXPECT_EQ(shell->resizes, resizes) << "not before the grid settled";
    advance(1s);
    EXPECT_GT(shell->resizes, resizes);
    EXPECT_EQ(shell->cols, quint32(last.width()));
    EXPECT_EQ(shell->rows, quint32(last.height()));
    // The window place remembers the grid half a second later.
    EXPECT_EQ(TerminalSizes::rememberedGrid(TerminalSizes::Place::full, Defaults::shared()),
              (TerminalSizes::Grid{last.width(), last.height()}));

    // A bigger font re-flows the grid at once.
    root()->setProperty("fontSize", 26);
    view_test::drain();
    EXPECT_LT(view->cols(), last.width());

    // Rows that come to a screen already drawn join its picture (they crashed the software
    // renderer, which reads a row's picture as soon as the row joins).
    const int fewer = view->rows();
    grab();
    root()->setProperty("fontSize", 13);
    view_test::drain();
    ASSERT_GT(view->rows(), fewer);
    shell->push("\x1b[" + QByteArray::number(view->rows()) + ";1Hbottom");
    const QImage grown = grab();
    EXPECT_EQ(rowText(*view, view->rows() - 1), QStringLiteral("bottom"));
    ASSERT_FALSE(grown.isNull());
    // ... and are drawn in their place in the view, not at the window's corner.
    const QRectF lastRow = view->mapRectToScene(
        QRectF(0, (view->rows() - 1) * view->cellHeight(), 6 * view->cellWidth(), view->cellHeight()));
    const QColor blank = grown.pixelColor(view->mapToScene(QPointF(view->width() - 2, 2)).toPoint());
    const auto inked = [&](const QRectF &area) {
        for (int x = int(area.left()); x < int(area.right()); ++x)
            for (int y = int(area.top()); y < int(area.bottom()); ++y)
                if (grown.rect().contains(x, y) && grown.pixelColor(x, y) != blank)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(lastRow));
    EXPECT_FALSE(inked(lastRow.translated(-view->x(), -view->y()).intersected(QRectF(0, 0, view->x(), grown.height()))));
}

TEST_F(TerminalViewTest, ASecondViewShowsTheShellsHistoryAndAPaneWaitsForAFocusRequest)
{
    shell->push("before any view\r\n");
    ASSERT_TRUE(loadSource(R"(
        import QtQuick
        import Vantle.Terminal
        Item {
            property TerminalModel terminal: null
            TerminalHost { objectName: "one"; width: 400; height: 300; model: parent.terminal }
            TerminalHost { objectName: "two"; x: 400; width: 400; height: 300; model: parent.terminal; inChatPane: true }
        }
    )",
                           QSize(800, 300)));
    root()->setProperty("terminal", QVariant::fromValue(model.get()));
    view_test::drain();
    auto views = view_test::findAll(root(), QStringLiteral("terminalView"));
    ASSERT_EQ(views.size(), 2);
    auto *one = qobject_cast<TerminalView *>(views[0]);
    auto *two = qobject_cast<TerminalView *>(views[1]);
    EXPECT_EQ(rowText(*one, 0), QStringLiteral("before any view"));
    EXPECT_EQ(rowText(*two, 0), QStringLiteral("before any view"));
    shell->push("both");
    EXPECT_EQ(rowText(*two, 1), QStringLiteral("both"));
    EXPECT_EQ(model->liveScreens().size(), 2);

    // The pane view took no keyboard; a focus request gives it the keyboard.
    QQuickItem *paneView = two->inChatPane() ? two : one;
    EXPECT_FALSE(paneView->hasActiveFocus());
    model->setFocusRequested(true);
    EXPECT_TRUE(view_test::waitFor([&] { return paneView->hasActiveFocus(); }));
    EXPECT_FALSE(model->focusRequested());
}

TEST_F(TerminalViewTest, SaveAsSnippetTrimsLineBreaksOnly)
{
    EXPECT_EQ(TerminalView::snippetText(QStringLiteral("\n  make test\n")), QStringLiteral("  make test"));
    EXPECT_EQ(TerminalView::snippetText(QStringLiteral("\r\n\n")), QString());
}

TEST_F(TerminalViewTest, TheScreenShowsTheEndedBarTheProblemAndAsksBeforeClosingABusyTerminal)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalScreen"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                      {QStringLiteral("serverID"), server.id.toString(QUuid::WithoutBraces)}},
                     QSize(800, 500)));
    auto *rules = root()->property("screenModel").value<TerminalScreenModel *>();
    ASSERT_TRUE(rules);
    EXPECT_TRUE(visible(QStringLiteral("terminalToolbar")));
    EXPECT_FALSE(visible(QStringLiteral("endedBar")));
    EXPECT_FALSE(visible(QStringLiteral("problemLine")));

    model->setProblem(QStringLiteral("The server is not reachable."));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("problemLine")));

    // A busy terminal asks first, naming its program.
    TerminalInfo busy = model->info();
    busy.busy = true;
    busy.program = QStringLiteral("vim");
    model->setInfo(busy);
    rules->requestClose();
    EXPECT_TRUE(rules->confirmingClose());
    EXPECT_EQ(rules->closeTitle(), QStringLiteral("Close “Terminal”?"));
    EXPECT_EQ(rules->closeMessage(), QStringLiteral("vim is still running."));
    busy.program.reset();
    model->setInfo(busy);
    EXPECT_EQ(rules->closeMessage(), QStringLiteral("A program is still running in it."));
    rules->setConfirmingClose(false);

    // An ended shell offers Reconnect and Close; the exit code shows.
    model->markEnded(2);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("endedBar")));
    EXPECT_EQ(text(QStringLiteral("endedText")), QStringLiteral("Ended (exit 2)"));
    EXPECT_TRUE(visible(QStringLiteral("reconnectButton")));
    // Closing an ended terminal does not ask; it clears the main window's selection of it.
    fixture.app->setTerminalSelection(TerminalSelection{server.id, model->info().id});
    rules->requestClose();
    EXPECT_FALSE(rules->confirmingClose());
    EXPECT_FALSE(fixture.app->terminalSelection());
    view_test::drain();
    EXPECT_TRUE(conn.terminals().isEmpty());
}

TEST_F(TerminalViewTest, ZoomStepsEveryTerminalsFontWithinItsBounds)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Terminal"), QStringLiteral("TerminalScreen"),
                     {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                      {QStringLiteral("serverID"), server.id.toString(QUuid::WithoutBraces)}},
                     QSize(800, 500)));
    auto *rules = root()->property("screenModel").value<TerminalScreenModel *>();
    TerminalView *view = hosted();
    rules->actualSize();
    view_test::drain();
    EXPECT_EQ(view->fontSize(), 13);
    rules->zoomIn();
    view_test::drain();
    EXPECT_EQ(view->fontSize(), 14);
    Defaults::shared().setDouble(QStringLiteral("terminal.fontSize"), 28);
    rules->zoomIn();
    EXPECT_EQ(rules->fontSize(), 28);
    Defaults::shared().setDouble(QStringLiteral("terminal.fontSize"), 8);
    rules->zoomOut();
    EXPECT_EQ(rules->fontSize(), 8);
    rules->actualSize();
    view_test::drain();
    EXPECT_EQ(view->fontSize(), 13);
}
