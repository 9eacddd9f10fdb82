// A row of chat pictures offscreen: thumbnail sizes and labels, the placeholder of a left-out
// picture, the viewer opened on the clicked picture and stepped through, and the picture menu.

#include "chat/session/ChatPicture.h"
#include "chat/transcript/views/ChatImageFile.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "chat/transcript/views/ChatPictureActions.h"

#include "TestPictures.h"
#include "ViewTest.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace test_pictures;

namespace {

ChatPicture base64(const QByteArray &bytes, const QString &mime = QStringLiteral("image/png"))
{
    return ChatPicture{mime, ChatPicture::Base64{QString::fromLatin1(bytes.toBase64())}};
}

class ChatPictureViewTest : public ViewTest {
protected:
    QObject *row(const QList<ChatPicture> &pictures)
    {
        QVariantList list;
        for (const ChatPicture &picture : pictures)
            list.append(QVariant::fromValue(picture));
        return load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ChatImagesView"),
                    {{QStringLiteral("pictures"), list}, {QStringLiteral("width"), 900}}, QSize(1000, 700));
    }
    bool waitFor(const std::function<bool()> &condition, int ms = 60000) { return view_test::waitFor(condition, ms); }
    QSizeF size(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->size() : QSizeF();
    }
};

TEST_F(ChatPictureViewTest, ThumbnailsFitInARowAndAreLabelledByPlace)
{
    // 1000 × 100 is shown 480 × 48; 200 × 100 is not enlarged; 300 × 600 is 120 × 240.
    ASSERT_TRUE(row({base64(png(1000, 100)), base64(png(200, 100)), base64(png(300, 600))}));
    ASSERT_TRUE(waitFor([&] {
        return property(QStringLiteral("picture0"), "loaded").toBool() && property(QStringLiteral("picture1"), "loaded").toBool()
            && property(QStringLiteral("picture2"), "loaded").toBool();
    }));
    // The first is reduced to 720 pixels on decoding, still 10 : 1.
    EXPECT_EQ(size(QStringLiteral("picture0")), QSizeF(480, 48));
    EXPECT_EQ(size(QStringLiteral("picture1")), QSizeF(200, 100));
    EXPECT_EQ(size(QStringLiteral("picture2")), QSizeF(120, 240));
    EXPECT_EQ(property(QStringLiteral("picture1"), "label").toString(), QStringLiteral("Image, 2 of 3"));

    ASSERT_TRUE(row({base64(png(20, 20))}));
    ASSERT_TRUE(waitFor([&] { return property(QStringLiteral("picture0"), "loaded").toBool(); }));
    EXPECT_EQ(property(QStringLiteral("picture0"), "label").toString(), QStringLiteral("Image"));
}

TEST_F(ChatPictureViewTest, BadAndLeftOutPicturesNeverFail)
{
    // Bytes that are no image, and a header declaring 60000 × 60000, take no space; a picture
    // left out of a trimmed event shows its placeholder (outside a chat nothing is asked).
    ASSERT_TRUE(row({base64("not an image"), base64(hugePngHeader()),
                     ChatPicture{QStringLiteral("image/png"), ChatPicture::Omitted{7}}, base64(png(10, 10))}));
    ASSERT_TRUE(waitFor([&] { return property(QStringLiteral("picture3"), "loaded").toBool(); }));
    EXPECT_EQ(size(QStringLiteral("picture0")), QSizeF(0, 0));
    EXPECT_EQ(size(QStringLiteral("picture1")), QSizeF(0, 0));
    EXPECT_EQ(size(QStringLiteral("picture2")), QSizeF(160, 120));
}

TEST_F(ChatPictureViewTest, ClickingOpensTheViewerOnThatPicture)
{
    ASSERT_TRUE(row({base64(png(30, 20)), base64(png(40, 20)), base64(png(50, 20))}));
    // Every picture is in its place before the click (one still decoding would move the others).
    ASSERT_TRUE(waitFor([&] {
        return property(QStringLiteral("picture0"), "loaded").toBool() && property(QStringLiteral("picture1"), "loaded").toBool()
            && property(QStringLiteral("picture2"), "loaded").toBool();
    }));
    // And laid out side by side at their sizes: the row places them at its next polish, and a
    // click at a place it has not moved yet lands on another picture.
    const auto leftOf = [&](const QString &a, const QString &b) {
        QQuickItem *first = item(a);
        QQuickItem *second = item(b);
        return first && second && first->width() > 0
            && first->mapToScene(QPointF(first->width(), 0)).x() <= second->mapToScene(QPointF(0, 0)).x();
    };
    ASSERT_TRUE(waitFor([&] {
        return leftOf(QStringLiteral("picture0"), QStringLiteral("picture1"))
            && leftOf(QStringLiteral("picture1"), QStringLiteral("picture2"));
    }));
    EXPECT_FALSE(property(QStringLiteral("pictureViewer"), "visible").toBool());
    click(QStringLiteral("picture1"));
    view_test::drain();
    ASSERT_TRUE(property(QStringLiteral("pictureViewer"), "visible").toBool());
    const QStringList files = property(QStringLiteral("pictureViewer"), "files").toStringList();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(property(QStringLiteral("pictureViewer"), "shown").toString(), files[1]);
    EXPECT_TRUE(waitFor([&] { return property(QStringLiteral("viewerImage"), "loaded").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("viewerPosition")), QStringLiteral("2 of 3"));

    click(QStringLiteral("viewerNext"));
    EXPECT_EQ(property(QStringLiteral("pictureViewer"), "shown").toString(), files[2]);
    click(QStringLiteral("viewerNext"));
    EXPECT_EQ(property(QStringLiteral("pictureViewer"), "shown").toString(), files[0]) << "wraps around";

    click(QStringLiteral("viewerClose"));
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("pictureViewer"), "visible").toBool());
    EXPECT_EQ(property(QStringLiteral("pictureViewer"), "shown").toString(), QString());

    // It opens again, on the picture clicked then.
    click(QStringLiteral("picture2"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("pictureViewer"), "visible").toBool());
    EXPECT_EQ(property(QStringLiteral("pictureViewer"), "shown").toString(), files[2]);
}

TEST(ChatPictureActions, CopySaveAndTheViewersFiles)
{
    ChatPictureActions actions;
    const QVariant good = QVariant::fromValue(base64(png(12, 8), QStringLiteral("image/jpeg")));
    const QVariant bad = QVariant::fromValue(base64("not an image"));
    const QVariant left = QVariant::fromValue(ChatPicture{QStringLiteral("image/png"), ChatPicture::Omitted{3}});

    const auto decodingDone = [] {
        ChatImageCache::pool().waitForDone();
        view_test::drain();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(actions.copy(left));
    actions.copy(bad);
    decodingDone();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept")) << "a failed copy leaves the clipboard";
    EXPECT_TRUE(actions.copy(good));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"))
        << "decoded off the main thread, not before copy returns";
    decodingDone();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(12, 8));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saved.jpg"));
    EXPECT_TRUE(actions.saveAs(good, QUrl::fromLocalFile(target)));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png(12, 8)) << "the bytes as they came";
    EXPECT_FALSE(actions.saveAs(left, QUrl::fromLocalFile(dir.filePath(QStringLiteral("left.png")))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("left.png"))));
    EXPECT_EQ(actions.suggestedName(good), QStringLiteral("Image.jpg"));

    // A picture without a file leaves a gap-free list, and the clicked one is still shown.
    const QVariantMap viewer = actions.openViewer({left, good, QVariant::fromValue(base64(png(3, 3)))}, 1);
    const QStringList files = viewer.value(QStringLiteral("files")).toStringList();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(viewer.value(QStringLiteral("shown")).toString(), files[0]);
    EXPECT_TRUE(actions.openViewer({left}, 0).value(QStringLiteral("shown")).toString().isEmpty());

    // The viewer refuses a file whose header declares a huge picture.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile out(huge);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(hugePngHeader());
    out.close();
    EXPECT_TRUE(ChatImageFile::read(huge).isNull());
    EXPECT_EQ(ChatImageFile::read(QUrl(files[0]).toLocalFile()).size(), QSize(12, 8));
}

} // namespace
