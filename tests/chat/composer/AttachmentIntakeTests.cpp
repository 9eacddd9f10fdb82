// Attachments coming into the composer: files within what a message and the daemon take, dropped
// items split into images and files, images added in order, long pastes as chips, and removing.

#include "ComposerFakes.h"
#include "chat/composer/DroppedItems.h"
#include "chat/composer/FileAttachmentReader.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace composer_test;
using testing_support::eventually;

namespace {

QUrl local(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// make() gets the URLs, the server's name, whether its daemon takes files, and how many files the
// message already carries. What it took before a refusal is kept, next to the sentence that tells
// the problem.
TEST(FileAttachmentReader, TakesFilesOnlyWithinTheLimits)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        // The length is set without writing any content; the file closes when f goes out of scope.
        f.resize(size);
        return local(f.fileName());
    };
    const auto notes = write("notes.txt", 10);
    const auto big = write("big.bin", FileAttachmentReader::maxFileBytes + 1);
    const auto edge = write("edge.bin", FileAttachmentReader::maxFileBytes);
    QDir(dir.path()).mkdir("folder");

    auto old = FileAttachmentReader::make({notes}, "box", false, 0);
    EXPECT_TRUE(old.attachments.isEmpty());
    EXPECT_EQ(old.problem,
              QStringLiteral("Update box's Vantle Daemon to send files: 0.5.25 or later takes them (its page, Update)."));

    const auto odd = write("archive.unknownext", 3);
    // The limit is inclusive: edge.bin at exactly maxFileBytes is taken, big.bin with one byte
    // more is not. The second notes.txt would make a fourth attachment if the run went on.
    auto read = FileAttachmentReader::make({notes, edge, odd, big, notes}, "box", true, 0);
    ASSERT_EQ(read.attachments.size(), 3);
    EXPECT_EQ(read.attachments.at(0).name, QStringLiteral("notes.txt"));
    EXPECT_EQ(read.attachments.at(0).mimeType, QStringLiteral("text/plain"));
    EXPECT_EQ(read.attachments.at(0).data.size(), 10);
    EXPECT_EQ(read.attachments.at(1).name, QStringLiteral("edge.bin"));
    // An extension no type is known for falls back to the general binary type instead of being
    // refused.
    EXPECT_EQ(read.attachments.at(2).mimeType, QStringLiteral("application/octet-stream"));
    // The file over the limit ends the run: the one after it is not looked at.
    EXPECT_EQ(
        read.problem,
        QStringLiteral("“big.bin” is larger than 25 MB, more than a message can carry. Copy it to the server in Files instead."));
    // A folder is refused with a problem, but the file before it stays.
    const auto folder = FileAttachmentReader::make({notes, local(dir.filePath("folder"))}, "box", true, 0);
    EXPECT_EQ(folder.attachments.size(), 1);
    EXPECT_TRUE(folder.problem);

    // Nine are there already, so 9 + 1 = 10 leaves room for the first of the three; starting from
    // 10, none fits.
    auto full = FileAttachmentReader::make({notes, notes, notes}, "box", true, 9);
    EXPECT_EQ(full.attachments.size(), 1);
    EXPECT_EQ(FileAttachmentReader::make({notes}, "box", true, 10).attachments.size(), 0);
    EXPECT_EQ(full.problem, QStringLiteral("A message can carry 10 files at most."));
}

// A DroppedItem holds the file URL if there is one, whether loading that URL failed, and the image
// data if any. The picture and the PDF are never written to disk, only the folder is made, so
// those two have to be told apart by name.
TEST(DroppedItems, ImagesAndFilesSplitByKind)
{
    QTemporaryDir dir;
    const auto png = local(dir.filePath("shot.png"));
    const auto pdf = local(dir.filePath("paper.pdf"));
    QDir(dir.path()).mkdir("folder");
    const auto folder = local(dir.filePath("folder"));
    const QByteArray webImage = pngBytes("web");
    auto files = [](const QList<DroppedItem> &items) { return DroppedItems::fileURLs(items); };
    auto images = [](const QList<DroppedItem> &items) { return DroppedItems::imageData(items); };

    // An image file: read as an image (by path), never a file.
    EXPECT_EQ(images({{png, false, std::nullopt}}), (QList<ImageSource>{ImageSource{{}, png.toLocalFile()}}));
    EXPECT_TRUE(files({{png, false, std::nullopt}}).isEmpty());
    // A PDF and a folder: the PDF alone as a file.
    EXPECT_TRUE(images({{pdf, false, std::nullopt}, {folder, false, std::nullopt}}).isEmpty());
    EXPECT_EQ(files({{pdf, false, std::nullopt}, {folder, false, std::nullopt}}), QList<QUrl>{pdf});
    // Image data with no file: an image.
    EXPECT_EQ(images({{std::nullopt, false, webImage}}), (QList<ImageSource>{ImageSource{webImage, {}}}));
    EXPECT_TRUE(files({{std::nullopt, false, webImage}}).isEmpty());
    // A file URL that is no image beside image data: the data is not asked for.
    EXPECT_TRUE(images({{pdf, false, webImage}}).isEmpty());
    EXPECT_EQ(files({{pdf, false, webImage}}), QList<QUrl>{pdf});
    // A file URL that failed to load falls back to the image data.
    EXPECT_EQ(images({{std::nullopt, true, webImage}}), (QList<ImageSource>{ImageSource{webImage, {}}}));

    // A folder alone is enough for takes(), although fileURLs() leaves folders out: a yes here
    // does not promise an attachment.
    EXPECT_TRUE(DroppedItems::takes({{folder, false, std::nullopt}}));
    EXPECT_FALSE(DroppedItems::takes({}));
}

TEST(ComposerIntake, ChosenFilesBecomeImagesInOrderAndFiles)
{
    Chat chat;
    const auto a = chat.writeFile("a.png", pngBytes("A"));
    const auto b = chat.writeFile("b.png", pngBytes("B"));
    const auto pdf = chat.writeFile("paper.pdf", "%PDF-1.4");
    QSignalSpy done(&chat.bar->attachments(), &ComposerAttachmentTray::imagesDone);
    chat.bar->attachments().attachURLs({local(a), local(pdf), local(b)});
    // One imagesDone stands for the whole batch, so a count of 1 means both pictures have been
    // dealt with.
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    ASSERT_EQ(chat.model->composerImages().size(), 2);
    // The PDF between the two pictures goes to the files and leaves the pictures in the order they
    // were chosen.
    EXPECT_EQ(chat.model->composerImages().at(0).data, pngBytes("A"));
    EXPECT_EQ(chat.model->composerImages().at(1).data, pngBytes("B"));
    ASSERT_EQ(chat.model->composerFiles().size(), 1);
    EXPECT_EQ(chat.model->composerFiles().first().name, QStringLiteral("paper.pdf"));
    EXPECT_FALSE(chat.model->problem());
}

TEST(ComposerIntake, RefusalsAreToldAndTheRestStillComes)
{
    Chat chat;
    const auto fake = chat.writeFile("fake.png", "no picture here");
    const auto real = chat.writeFile("real.png", pngBytes());
    QSignalSpy done(&chat.bar->attachments(), &ComposerAttachmentTray::imagesDone);
    chat.bar->attachments().attachURLs({local(fake), local(real)});
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    EXPECT_EQ(chat.model->composerImages().size(), 1);
    EXPECT_EQ(chat.model->problem(), QStringLiteral("That file isn't an image Vantle can send."));

    // No hello yet: no file attachment, the update sentence instead.
    chat.model->setProblem(std::nullopt);
    // An unknown daemon version counts as one that cannot take files. The refusal is there as soon
    // as attachURLs() returns, so nothing is waited for.
    chat.server.version = std::nullopt;
    chat.bar->attachments().attachURLs({local(chat.writeFile("notes.txt", "x"))});
    EXPECT_TRUE(chat.model->composerFiles().isEmpty());
    EXPECT_TRUE(chat.model->problem()->startsWith(QStringLiteral("Update box's Vantle Daemon")));
}

TEST(ComposerIntake, ADropTakesImagesAndFilesAndRefusesNothingUsable)
{
    Chat chat;
    const auto pdf = chat.writeFile("paper.pdf", "%PDF");
    QSignalSpy done(&chat.bar->attachments(), &ComposerAttachmentTray::imagesDone);
    // takeDrop() answers at once whether it took the drop; the picture itself arrives later, with
    // imagesDone.
    EXPECT_TRUE(chat.bar->attachments().takeDrop({{std::nullopt, false, pngBytes("web")}, {local(pdf), false, std::nullopt}}));
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    EXPECT_EQ(chat.model->composerImages().size(), 1);
    EXPECT_EQ(chat.model->composerFiles().size(), 1);
    EXPECT_FALSE(chat.bar->attachments().takeDrop({}));
}

TEST(ComposerIntake, ALongInsertionBecomesAChipAndTheTextStays)
{
    Chat chat;
    chat.bar->editText("Look at this: ");
    const QString log = QString("line\n").repeated(60);
    // editText() gets the field's whole text, so the insertion is what was added to the text
    // before it. These 60 lines are only 300 characters: the line count makes them a paste, and
    // the 14 characters typed earlier remain as text.
    chat.bar->editText("Look at this: " + log);
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("Look at this: "));
    ASSERT_EQ(chat.model->composerPastes().size(), 1);
    EXPECT_EQ(chat.model->composerPastes().first().text, log);
    // The newline at the end of the log does not begin a 61st line.
    EXPECT_EQ(chat.model->composerPastes().first().lines, 60);

    // A paste the field hands over whole.
    EXPECT_TRUE(chat.bar->attachments().takeLongPaste(QString(2500, u'a')));
    EXPECT_EQ(chat.model->composerPastes().size(), 2);
    // This paste is a single line, so its length alone makes it long.
    EXPECT_EQ(chat.model->composerPastes().last().size, 2500);
    // 1999 bytes on 39 lines is ordinary text.
    const QString ordinary = QString("x").repeated(1999 - 38 - 1 - 14) + QString("\n").repeated(38) + u'x';
    // The insertion is 1946 + 38 + 1 = 1985 characters, which with the 14 before it gives 1999. It
    // stays under both limits, so the count of chips is still 2.
    chat.bar->editText("Look at this: " + ordinary);
    EXPECT_EQ(chat.model->composerPastes().size(), 2);
}

TEST(ComposerIntake, RemovingKeepsTheOthersInOrder)
{
    Chat chat;
    QList<ImageAttachment> images;
    // Each picture gets an id of its own, since removal goes by id; the letter serves as its data.
    for (const char *name : {"a", "b", "c"})
        images.append(ImageAttachment{QUuid::createUuid(), "image/png", name});
    chat.model->setComposerImages(images);
    chat.bar->attachments().removeImage(images.at(1).id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(chat.model->composerImages(), (QList<ImageAttachment>{images.at(0), images.at(2)}));
    const auto rows = chat.bar->attachments().imageRows();
    // Labels are numbered from what is left: the picture that was third of three is now 2 of 2.
    EXPECT_EQ(rows.at(1).toMap().value("accessibleName").toString(), QStringLiteral("Attached image, 2 of 2"));

    // Two files with one id: removing either removes both.
    const FileAttachment twin{QUuid::createUuid(), "t.txt", "text/plain", ""};
    const FileAttachment other{QUuid::createUuid(), "o.txt", "text/plain", ""};
    // Setting the list directly puts the same id in twice, with another file between them.
    chat.model->setComposerFiles({twin, other, twin});
    // The twin has no data, and an empty file still shows a size.
    EXPECT_EQ(chat.bar->attachments().fileRows().first().toMap().value("size").toString(), QStringLiteral("0 KB"));
    chat.bar->attachments().removeFile(twin.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(chat.model->composerFiles(), QList<FileAttachment>{other});
}

} // namespace
