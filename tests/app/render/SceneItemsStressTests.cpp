// The items that draw through the scene graph themselves (terminal rows, a reply's text runs, its
// tables and code blocks, file panes, pictures) made, changed, hidden, moved between parents and
// windows and destroyed while frames render on a thread of their own. A fault of the kind where a
// texture or node is freed while a frame still draws it shows here as a crash, or as a report when
// built with AddressSanitizer (scripts/e2e --asan). Offscreen, where frames render on the GUI
// thread between changes, the test skips.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/session/ChatPicture.h"
#include "connection/ConnectionTerminals.h"
#include "files/FilesItemStore.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalModel.h"
#include "testing/ConnectionFakes.h"
#include "testing/FakeSsh.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

QByteArray png(QColor color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter(&image).fillRect(QRect(QPoint(), size / 2), Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariantList pictures(int round)
{
    QVariantList list;
    for (int i = 0; i < 3; ++i)
        list << QVariant::fromValue(
            ChatPicture{QStringLiteral("image/png"),
                        ChatPicture::Base64{QString::fromLatin1(
                            png(QColor::fromHsv((round * 40 + i * 90) % 360, 200, 220), QSize(64 + 16 * i, 48)).toBase64())}});
    return list;
}

QString markdown(int round)
{
    return QStringLiteral("Round **%1** of the stress, with `code` and a [link](https://example.com/%1).\n\n"
                          "> A quote beside its bar.\n\n"
                          "| Name | Size |\n|---|---|\n| a.txt | %1 KB |\n| b.txt | %2 KB |\n\n"
                          "```cpp\nint round = %1;\nreturn round * 2;\n```\n\n"
                          "- one\n- two\n\n---\n\nThe end of round %1.\n")
        .arg(round)
        .arg(round * 3);
}

class SceneItemsStress : public ViewTest {
protected:
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("box"));
    ServerConnection &conn = fixture.app->connection(server.id);
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    std::shared_ptr<FakeSshTerminal> shell = std::make_shared<FakeSshTerminal>();
    std::shared_ptr<TerminalModel> terminal;
    QTemporaryDir folder;

    void SetUp() override
    {
        ViewTest::SetUp();
        fixture.usedKeys << QStringLiteral("terminal.fontSize") << QStringLiteral("terminal.lastGrid.full")
                         << QStringLiteral("terminal.lastGrid.pane");
        EngineApp::set(engine(), fixture.app.get());
        conn.setDaemon(daemon);
        TerminalInfo info;
        info.id = QStringLiteral("ssh-1");
        info.title = QStringLiteral("Terminal");
        info.cols = 80;
        info.rows = 24;
        info.status = QStringLiteral("running");
        terminal = std::make_shared<TerminalModel>(info, conn.terminalConnection(), shell);
        conn.connectionTerminals().models.insert(info.id, terminal);
        conn.setTerminals({info});
        QDir(folder.path()).mkpath(QStringLiteral("src"));
        for (int i = 0; i < 30; ++i) {
            QFile file(folder.filePath(QStringLiteral("file-%1.txt").arg(i)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(i * 10, 'x'));
        }
    }

    // Lets frames render while the GUI thread goes on: a frame is asked for and the GUI thread
    // waits only a moment, not for the frame.
    static void render(QQuickWindow *a, QQuickWindow *b, int ms)
    {
        a->update();
        b->update();
        QTest::qWait(ms);
    }
};

} // namespace

TEST_F(SceneItemsStress, ItemsComeChangeMoveAndGoWhileFramesRender)
{
    QObject *root = loadSource(R"(
        import QtQuick
        import Vantle.Reply
        import Vantle.Terminal
        import Vantle.Transcript
        import Vantle.Files
        Item {
            id: root
            property var terminal: null
            property string markdown: ""
            property var pictures: []
            property string itemID: ""
            property bool showing: true
            width: 1200; height: 800
            Item { objectName: "left"; width: 600; height: 800; visible: root.showing }
            Item { objectName: "right"; x: 600; width: 600; height: 800 }
            Loader {
                objectName: "terminalLoader"; width: 560; height: 300
                active: root.terminal !== null
                sourceComponent: TerminalHost { model: root.terminal; remembersSize: false }
            }
            Loader {
                objectName: "replyLoader"; y: 300; width: 560; height: 400
                active: root.markdown !== ""
                sourceComponent: ReplyView { text: root.markdown; width: 540 }
            }
            Loader {
                objectName: "picturesLoader"; y: 700; width: 560; height: 100
                active: root.pictures.length > 0
                sourceComponent: ChatImagesView { pictures: root.pictures; width: 540 }
            }
            Loader {
                objectName: "filesLoader"; x: 600; width: 600; height: 600
                active: root.itemID !== ""
                sourceComponent: FilesView { itemID: root.itemID }
            }
        })",
                               QSize(1200, 800));
    ASSERT_TRUE(root);
    QQuickWindow *main = window();

    // Frames must render on a thread of their own, or nothing here draws while items change.
    // (Shared with the render thread, which goes on rendering the window after the test's body.)
    struct Frames {
        std::atomic<QThread *> thread{nullptr};
        std::atomic<int> count{0};
    };
    const auto frames = std::make_shared<Frames>();
    QObject::connect(
        main, &QQuickWindow::afterRendering, main,
        [frames] {
            frames->thread = QThread::currentThread();
            ++frames->count;
        },
        Qt::DirectConnection);
    grab();
    render(main, main, 50);
    if (frames->thread.load() == nullptr || frames->thread.load() == QGuiApplication::instance()->thread())
        GTEST_SKIP() << "frames render on the GUI thread here (" << qPrintable(QGuiApplication::platformName())
                     << "), so none draws while items change; scripts/e2e runs this on an X server with the "
                        "threaded render loop";

    QQuickWindow other;
    other.resize(900, 700);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    FilesItem files = fixture.app->fileItems().add(server.id);
    fixture.app->fileItems().update(files.id, [&](FilesItem &stored) {
        stored.left = FilesPlace{FileLocation::thisDevice(), folder.path(), std::nullopt};
        stored.right = FilesPlace{FileLocation::thisDevice(), folder.filePath(QStringLiteral("src")), std::nullopt};
    });

    QQuickItem *left = item(QStringLiteral("left"));
    QQuickItem *right = item(QStringLiteral("right"));
    ASSERT_TRUE(left && right);
    const QStringList loaders{QStringLiteral("terminalLoader"), QStringLiteral("replyLoader"), QStringLiteral("picturesLoader"),
                              QStringLiteral("filesLoader")};
    const int rounds = qEnvironmentVariableIntValue("VANTLE_STRESS_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("VANTLE_STRESS_ROUNDS")
        : 12;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // Made, and drawn for a few frames.
        root->setProperty("terminal", QVariant::fromValue(terminal.get()));
        root->setProperty("markdown", markdown(round));
        root->setProperty("pictures", pictures(round));
        root->setProperty("itemID", files.id.toString());
        for (int i = 0; i < 4; ++i) {
            shell->push(QStringLiteral("\x1b[3%1mround %2 line %3\x1b[0m\r\n").arg(i % 7 + 1).arg(round).arg(i).toUtf8());
            render(main, &other, 3);
        }
        // Changed while drawn: new text, new pictures, output that scrolls.
        root->setProperty("markdown", markdown(round + 100));
        root->setProperty("pictures", pictures(round + 1));
        for (int i = 0; i < 40; ++i)
            shell->push(QByteArray("scrolling ") + QByteArray::number(i) + "\r\n");
        render(main, &other, 2);

        // Moved to the other parent, hidden and shown, to the other window and back.
        QList<QQuickItem *> made;
        for (const QString &name : loaders)
            if (QQuickItem *loader = item(name))
                if (auto *content = loader->property("item").value<QQuickItem *>())
                    made << content;
        ASSERT_EQ(made.size(), loaders.size()) << "every item was made";
        for (QQuickItem *content : made)
            content->setParentItem(round % 2 ? left : right);
        render(main, &other, 2);
        root->setProperty("showing", false);
        render(main, &other, 1);
        root->setProperty("showing", true);
        for (QQuickItem *content : made)
            content->setVisible(false);
        render(main, &other, 1);
        for (QQuickItem *content : made)
            content->setVisible(true);
        for (QQuickItem *content : made)
            content->setParentItem(other.contentItem());
        shell->push("in the other window\r\n");
        render(main, &other, 3);
        // Every third round they go where they are now, in the other window, as it renders; else
        // back in this one.
        if (round % 3 != 0) {
            for (QQuickItem *content : made)
                content->setParentItem(round % 2 ? right : left);
            render(main, &other, 2);
        }
        // Gone, in an order that changes from round to round.
        const QStringList order{QStringLiteral("terminal"), QStringLiteral("markdown"), QStringLiteral("pictures"),
                                QStringLiteral("itemID")};
        for (int i = 0; i < order.size(); ++i) {
            const QString &name = order[(i + round) % order.size()];
            QVariant none = name == QLatin1String("terminal") ? QVariant::fromValue<QObject *>(nullptr)
                : name == QLatin1String("pictures")           ? QVariant(QVariantList())
                                                              : QVariant(QString());
            root->setProperty(name.toUtf8().constData(), none);
            render(main, &other, 1);
        }
        render(main, &other, 2);
        for (const QString &name : loaders)
            EXPECT_FALSE(item(name)->property("item").value<QQuickItem *>()) << qPrintable(name);
    }
    EXPECT_GT(frames->count.load(), rounds) << "frames rendered while the items changed";
}
