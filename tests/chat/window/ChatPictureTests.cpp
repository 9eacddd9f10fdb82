// Chat pictures: bytes, keys, file names, the thumbnail's size and label, and the temporary files
// in their private folder.

#include "chat/window/ChatPictureFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Wraps the text undecoded as a picture's base64 source. The type defaults to PNG, so only a test
// that depends on the file extension has to pass another one.
ChatPicture base64(const QString &text, const QString &mime = QStringLiteral("image/png"))
{
    return ChatPicture{mime, ChatPicture::Base64{text}};
}

} // namespace

TEST(ChatPictures, BytesKeysAndExtensions)
{
    // The line break and the asterisk are dropped, leaving aGVsbG8, which still decodes to "hello"
    // although its closing = is absent.
    EXPECT_EQ(pictureBytes(base64(QStringLiteral("aGVs\nbG8*"))), QByteArray("hello"))
        << "characters outside the alphabet are ignored";
    // Text without one usable character gives an empty result, not an empty array, so callers can
    // test for it.
    EXPECT_FALSE(pictureBytes(base64(QStringLiteral("!!!"))));
    EXPECT_FALSE(pictureBytes(ChatPicture{QStringLiteral("image/png"), ChatPicture::Omitted{7}}));

    // The prefix tells the picture's form, and the number after it matches the length of what is
    // held: 8 base64 characters here (not the 5 decoded bytes), 3 raw bytes below.
    EXPECT_TRUE(pictureKey(base64(QStringLiteral("aGVsbG8="))).startsWith(QStringLiteral("b8-")));
    EXPECT_TRUE(pictureKey(ChatPicture{{}, ChatPicture::Bytes{"abc"}}).startsWith(QStringLiteral("d3-")));
    EXPECT_EQ(pictureKey(ChatPicture{{}, ChatPicture::Omitted{42}}), QStringLiteral("o42"));
    // Equal content built twice must give one key, because the file test below works out the path
    // from the key before any file is asked for.
    EXPECT_EQ(pictureKey(base64(QStringLiteral("aGVsbG8="))), pictureKey(base64(QStringLiteral("aGVsbG8="))));

    struct Case {
        const char *mime;
        const char *extension;
    };
    // Types match exactly, case included. Everything else becomes png, so a type with path parts
    // in it adds nothing to a file name.
    for (const Case &c : {Case{"image/jpeg", "jpg"}, Case{"image/gif", "gif"}, Case{"image/webp", "webp"},
                          Case{"image/JPEG", "png"}, Case{"image/svg+xml;../../x", "png"}, Case{"", "png"}})
        EXPECT_EQ(pictureExtension(QString::fromLatin1(c.mime)), QString::fromLatin1(c.extension)) << c.mime;
}

TEST(ChatPictures, ThumbnailsFitWithoutGrowing)
{
    struct Case {
        QSizeF points;
        QSizeF shown;
    };
    // The limits are 480 wide and 240 high: 1000×100 scales by 0.48, 300×600 by 0.4. In the last
    // case 50 × 0.5 gives the width 25.
    for (const Case &c : {Case{{1000, 100}, {480, 48}}, Case{{200, 100}, {200, 100}}, Case{{300, 600}, {120, 240}},
                          Case{{50, 0.5}, {25, 0.5}} /* aspect is the width alone */})
        EXPECT_EQ(thumbnailSize(c.points), c.shown) << c.points.width() << "×" << c.points.height();
    // The index counts from 0 but the label from 1, and a lone picture gets no position.
    EXPECT_EQ(pictureAccessibilityLabel(0, 1), QStringLiteral("Image"));
    EXPECT_EQ(pictureAccessibilityLabel(1, 3), QStringLiteral("Image, 2 of 3"));
}

TEST(ChatPictures, FilesLiveInAPrivateFolderEmptiedAtFirstUse)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("chat-images"));
    QDir().mkpath(folder);
    // Left over from an earlier run, a finished file and an interrupted one.
    const ChatPicture picture = base64(QStringLiteral("aGVsbG8="), QStringLiteral("image/jpeg"));
    // This is the very path the picture will get, so reading "hello" from it later proves that
    // "half" was replaced.
    const QString stale = folder + QLatin1Char('/') + pictureKey(picture) + QStringLiteral(".jpg");
    for (const QString &name : {stale, folder + QStringLiteral("/.x.jpg.tmp")}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }

    ChatPictureFiles files(folder);
    const auto url = files.fileURL(picture);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, stale);
    QFile written(*url);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("hello")) << "a file of an earlier run is never reused";
    // Without the Hidden filter the leftover .x.jpg.tmp would go unnoticed, as its name starts
    // with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "the folder was emptied";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask removes the file type bits, leaving the permissions: the owner alone may enter.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opening the second of three where the first has no bytes.
    const auto viewer = files.openViewer({ChatPicture{{}, ChatPicture::Omitted{1}}, picture, base64(QStringLiteral("d29ybGQ="))},
                                         1);
    // The picture without bytes is left out, so three pictures give two files. The index still
    // counts in the list passed in: 1 means the JPEG, although its file comes first.
    EXPECT_EQ(viewer.files.size(), 2);
    EXPECT_EQ(viewer.shown, url);
    // An index past the end shows nothing.
    EXPECT_FALSE(files.openViewer({picture}, 3).shown);
}

TEST(ChatPictures, AFolderThatIsNotPrivateGetsNoFiles)
{
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    const QString link = root.filePath(QStringLiteral("chat-images"));
    // A link now stands where the folder belongs. fileURL must refuse it and also leave the link's
    // target empty.
    ASSERT_TRUE(QFile::link(target, link));
    ChatPictureFiles files(link);
    EXPECT_FALSE(files.fileURL(base64(QStringLiteral("aGVsbG8="))));
    EXPECT_TRUE(QDir(target).isEmpty());
}
