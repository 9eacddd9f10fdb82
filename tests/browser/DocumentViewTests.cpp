// The document view offscreen, one small file of each kind served by a fake server: what shows
// for Markdown with a picture line, code, a picture, an SVG, a PDF, a binary file and a refused
// read, a touched file shown again on the manual clock, and the zoom commands of each kind.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "browser/BrowserDocuments.h"
#include "browser/documents/views/DocumentViewModel.h"
#include "browser/documents/views/PdfZoomModel.h"
#include "browser/documents/views/ZoomableImageModel.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/reply/views/ReplyLinks.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "files/AdminDocuments.h"
#include "files/views/AdminSheetModel.h"
#include "servers/views/EngineApp.h"

#include <QBuffer>
#include <QJSValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QQuickItem>
#include <QPdfWriter>

namespace {

// The buffer writes straight into bytes, so the encoded picture is complete once save returns. The
// default 40 by 30 is the size that tests compare with the drawn picture.
QByteArray pngBytes(QSize size = {40, 30})
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Makes a PDF with one line of text per page. With pages = 4 the texts are the value of first,
// then Page 2, Page 3 and Page 4, so a different first gives a changed file with the same number
// of pages.
QByteArray pdfBytes(int pages = 1, const QString &first = QStringLiteral("Page one"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer, in reverse order of declaration,
        // before bytes is returned. The end of a PDF is written when painting finishes, so
        // returning from inside the scope would give a cut-off file.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, first);
        for (int page = 1; page < pages; ++page) {
            writer.newPage();
            painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
        }
    }
    return bytes;
}

// The server's files by path, with modification times a test can move.
struct FakeServer {
    // A path that is not in here is no error: the fake source answers with size 0 and empty bytes.
    QHash<QString, QByteArray> files;
    // A path without an entry counts as modified at 1, so inserting 2 marks a file as touched.
    QHash<QString, quint64> modified;
    // While this is not empty, asking for the version of any path throws it as a UserError.
    // Clearing it lets the next attempt through.
    QString refused;
    // Goes up by one with every copy made, so a test can tell a fresh read from content that
    // merely stayed on screen.
    int copies = 0;
};

// Loads the real QML document view against the app of the fixture and swaps in a source that
// answers from FakeServer. Time moves only when a test advances the fixture's clock, so a repeated
// check happens at a known point.
class DocumentViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        EngineApp::set(engine(), fixture.app.get());
    }

    // Opens the path as a document entry and shows it.
    void show(const QString &path, std::optional<QString> fromChat = std::nullopt)
    {
        auto &store = fixture.app->browserItems();
        // Every call adds a new entry with its own id, even for a path shown before. Tests that
        // count the store's items start from the one entry made here.
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = serverID;
        item.kind = BrowserItem::Kind::document(path);
        item.fromChat = fromChat;
        auto items = store.items();
        items.append(item);
        store.setItems(items);
        // A failed ASSERT in this helper returns from the helper alone. The calling test goes on,
        // which is why later steps check their own pointers before using them.
        ASSERT_TRUE(load(QStringLiteral("Vantle.Documents"), QStringLiteral("DocumentView"),
                         {{QStringLiteral("itemID"), item.id.toString(QUuid::WithoutBraces)},
                          {QStringLiteral("width"), 700},
                          {QStringLiteral("height"), 500}},
                         QSize(700, 500)));
        auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
        ASSERT_TRUE(model);
        // The closures share ownership of the fake server, so it lives as long as a model still
        // holds them.
        model->setSource([server = server](const QUuid &id, const QString &p) {
            DocumentViewModel::Source source;
            // Captures belong to the lambda object and not to the coroutine's frame. Neither this
            // body nor the one of copy awaits anything, so both read their captures and finish
            // within the call. A co_await added here would need the lambda kept alive until the
            // task ends.
            source.version = [server, p]() -> QCoro::Task<BrowserDocuments::Version> {
                if (!server->refused.isEmpty())
                    throw UserError(server->refused);
                // The version is the size together with the modification time. A change of either
                // one makes a different version.
                co_return BrowserDocuments::Version{quint64(server->files.value(p).size()), server->modified.value(p, 1)};
            };
            source.copy = [server, id, p]() -> QCoro::Task<QByteArray> {
                ++server->copies;
                // As the real copy does: the bytes land in the document's local copy.
                const QString local = BrowserDocuments::localCopyPath(id, p);
                QDir().mkpath(QFileInfo(local).path());
                QFile file(local);
                file.open(QIODevice::WriteOnly);
                file.write(server->files.value(p));
                co_return server->files.value(p);
            };
            return source;
        });
        // Runs the queued work, so callers can check the content right after this helper returns.
        view_test::drain();
    }

    ViewTestApp fixture;
    // Tests change the files, times and refusal through this pointer after the view is up, and the
    // source sees the change at its next call.
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    QUuid serverID = QUuid::createUuid();
};

} // namespace

TEST_F(DocumentViewTest, EachKindShowsItsContent)
{
    // The picture line stands between two pieces of text, which is why two Markdown texts are
    // expected below: one up to the picture and one with the closing word.
    server->files.insert(QStringLiteral("/srv/README.md"), "# Hello\n\nSome *text*.\n\n![Diagram](img/arch.png)\n\nAfter.\n");
    show(QStringLiteral("/srv/README.md"));
    ASSERT_TRUE(visible(QStringLiteral("documentMarkdown")));
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("markdownText")).size(), 2);
    // The picture line names a file beside the document that is not there: its placeholder.
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("documentImagePlaceholder")); }));
    EXPECT_EQ(text(QStringLiteral("documentImageCaption")), QStringLiteral("Diagram"));
    ASSERT_FALSE(grab().isNull());

    server->files.insert(QStringLiteral("/srv/run.sh"), "#!/bin/sh\nif true; then echo \"hi\"; fi\n");
    show(QStringLiteral("/srv/run.sh"));
    // The code view must show the text exactly as it is in the file, with its quotes and its final
    // line break.
    ASSERT_TRUE(visible(QStringLiteral("documentCodeText")));
    EXPECT_EQ(text(QStringLiteral("documentCodeText")), QStringLiteral("#!/bin/sh\nif true; then echo \"hi\"; fi\n"));
    // Its lines are numbered beside it, with no number for the end of the last line.
    EXPECT_EQ(text(QStringLiteral("documentCodeLines")), QStringLiteral("1\n2"));
    // A line far wider than the view scrolls across while its number stays in view.
    server->files.insert(QStringLiteral("/srv/wide.txt"), QByteArray("a\n") + QByteArray(4000, 'x') + "\n\nend");
    show(QStringLiteral("/srv/wide.txt"));
    ASSERT_TRUE(visible(QStringLiteral("documentCodeLines")));
    // Four lines: the a, the 4000 letters, the empty one and end. This file has no final line
    // break, so its last line is numbered too.
    EXPECT_EQ(text(QStringLiteral("documentCodeLines")), QStringLiteral("1\n2\n3\n4"));
    auto *lines = qobject_cast<QQuickItem *>(find(QStringLiteral("documentCodeLines")));
    auto *code = qobject_cast<QQuickItem *>(find(QStringLiteral("documentCodeText")));
    auto *view = qobject_cast<QQuickItem *>(root());
    ASSERT_TRUE(lines && code && view);
    EXPECT_GT(code->width(), view->width());
    // Maps the right edge of the numbers into the view's coordinates. It has to lie inside the
    // view even though the code beside it is wider than the view.
    EXPECT_LT(lines->mapToItem(view, QPointF(lines->width(), 0)).x(), view->width());
    // Equal heights keep each number level with its line. If the long line wrapped, the code would
    // be taller than its four numbers.
    EXPECT_DOUBLE_EQ(lines->height(), code->height());

    server->files.insert(QStringLiteral("/srv/pic.png"), pngBytes());
    show(QStringLiteral("/srv/pic.png"));
    ASSERT_TRUE(view_test::waitFor([&] { return property(QStringLiteral("zoomableImagePicture"), "status").toInt() == 1; }));
    // The implicit width is the picture's own width, here the 40 from pngBytes, whatever size it
    // is drawn at.
    EXPECT_EQ(property(QStringLiteral("zoomableImagePicture"), "implicitWidth").toReal(), 40);
    EXPECT_TRUE(find(QStringLiteral("documentImage")));

    // This SVG refers to a file on the machine that draws it. The reference has to be gone from
    // what is handed to the picture item, while the drawing itself still loads.
    server->files.insert(QStringLiteral("/srv/logo.svg"),
                         "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><image href='/etc/hostname'/>"
                         "<rect width='20' height='10' fill='red'/></svg>");
    show(QStringLiteral("/srv/logo.svg"));
    ASSERT_TRUE(view_test::waitFor([&] { return property(QStringLiteral("zoomableImagePicture"), "status").toInt() == 1; }));
    EXPECT_TRUE(find(QStringLiteral("documentSvg")));
    // The item's source is a local file, so the test reads that file to see exactly what is being
    // drawn.
    const QString drawn = property(QStringLiteral("zoomableImagePicture"), "source").toUrl().toLocalFile();
    QFile shown(drawn);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_FALSE(shown.readAll().contains("/etc/hostname"));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    // None of the group and other bits may be set. Permissions of 0600 leave nothing after the
    // mask and pass, while 0640 leaves ReadGroup and fails.
    EXPECT_EQ(shown.permissions() & others, QFile::Permissions());

    server->files.insert(QStringLiteral("/srv/paper.pdf"), pdfBytes());
    show(QStringLiteral("/srv/paper.pdf"));
    ASSERT_TRUE(view_test::waitFor([&] {
        // The page item has to exist and to have loaded, so its number and its status are checked
        // together on every try.
        const auto pages = view_test::findAll(root(), QStringLiteral("documentPdfPage"));
        return pages.size() == 1 && pages.first()->property("status").toInt() == 1;
    }));
}

TEST_F(DocumentViewTest, AnSvgSwitchesBetweenItsPictureAndItsSource)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10'/></svg>";
    server->files.insert(QStringLiteral("/srv/logo.svg"), svg);
    show(QStringLiteral("/srv/logo.svg"));
    ASSERT_TRUE(view_test::waitFor([&] { return property(QStringLiteral("zoomableImagePicture"), "status").toInt() == 1; }));
    EXPECT_EQ(text(QStringLiteral("svgSourceToggle")), QStringLiteral("View Source"));
    // The view offers its zoom commands as a script object in documentZoom. Anything that is not
    // an object means there is nothing to zoom.
    EXPECT_TRUE(root()->property("documentZoom").value<QJSValue>().isObject());
    click(QStringLiteral("svgSourceToggle"));
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("documentSvgSource")));
    EXPECT_EQ(text(QStringLiteral("documentCodeText")), QString::fromUtf8(svg));
    EXPECT_EQ(text(QStringLiteral("svgSourceToggle")), QStringLiteral("View Picture"));
    // The source is not zoomed: nothing to zoom while it shows.
    EXPECT_FALSE(root()->property("documentZoom").value<QJSValue>().isObject());
    click(QStringLiteral("svgSourceToggle"));
    view_test::drain();
    // The source view has to be gone from the tree, not merely hidden, since find would still
    // return a hidden item.
    EXPECT_FALSE(find(QStringLiteral("documentSvgSource")));
    ASSERT_TRUE(view_test::waitFor([&] { return property(QStringLiteral("zoomableImagePicture"), "status").toInt() == 1; }));
    EXPECT_TRUE(root()->property("documentZoom").value<QJSValue>().isObject());

    // Bytes that are no picture show their source straight away, bad UTF-8 as replacement
    // characters; the button is still offered.
    server->files.insert(QStringLiteral("/srv/broken.svg"), QByteArray("<svg><g>\xff\xfe</svg"));
    show(QStringLiteral("/srv/broken.svg"));
    ASSERT_TRUE(visible(QStringLiteral("documentSvgSource")));
    EXPECT_EQ(text(QStringLiteral("documentCodeText")), QStringLiteral("<svg><g>\uFFFD\uFFFD</svg"));
    // The source shows here without a press of the button, so the button still carries its first
    // label.
    EXPECT_EQ(text(QStringLiteral("svgSourceToggle")), QStringLiteral("View Source"));
}

TEST_F(DocumentViewTest, AChangedPdfShowsAgainWhereItWasRead)
{
    server->files.insert(QStringLiteral("/srv/paper.pdf"), pdfBytes(4));
    show(QStringLiteral("/srv/paper.pdf"));
    const auto drawn = [&] {
        const auto pages = view_test::findAll(root(), QStringLiteral("documentPdfPage"));
        // The count is checked first because all_of is true for an empty list, which would pass
        // before any page exists.
        return pages.size() == 4
            && std::all_of(pages.begin(), pages.end(), [](QObject *p) { return p->property("status").toInt() == 1; });
    };
    ASSERT_TRUE(view_test::waitFor(drawn));
    auto *scroll = qobject_cast<QQuickItem *>(find(QStringLiteral("documentPdfPages")));
    ASSERT_TRUE(scroll);
    QObject *flick = scroll->property("contentItem").value<QObject *>();
    ASSERT_TRUE(flick);
    // Index 2 is the third of the four pages, and its y is the scroll position that brings its top
    // to the top of the view.
    const double third = view_test::findAll(root(), QStringLiteral("documentPdfPage"))[2]->property("y").toReal();
    flick->setProperty("contentY", third);
    // The position is read back from the item, so the later comparison is with the value it really
    // holds.
    const double reading = flick->property("contentY").toReal();
    // At 0 a jump back to the top could not be told from a kept position, so the test needs a
    // place further down.
    ASSERT_GT(reading, 0);

    server->files.insert(QStringLiteral("/srv/paper.pdf"), pdfBytes(4, QStringLiteral("Page one, changed")));
    server->modified.insert(QStringLiteral("/srv/paper.pdf"), 2);
    const int copies = server->copies;
    fixture.time.clock.advanceSeconds(2);
    view_test::drain();
    // Proves that the changed file was fetched. Without it the position check could pass simply
    // because the old document was still there.
    ASSERT_GT(server->copies, copies);
    ASSERT_TRUE(view_test::waitFor(drawn));
    // Reads the same item as before the change, so the scrolling item has to survive the reload
    // along with its position.
    EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), reading) << "at the third page still";
}

TEST_F(DocumentViewTest, CantShowAndProblemScreens)
{
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The length of 7 is given because the bytes contain zeros, and a plain C string would
    // end after the first four.
    server->files.insert(QStringLiteral("/srv/a.bin"),
                         QByteArray("\x7f"
                                    "ELF\0\0\0",
                                    7));
    show(QStringLiteral("/srv/a.bin"));
    EXPECT_EQ(text(QStringLiteral("documentCantShow")), QStringLiteral("Vantle can't show this here"));
    // The button depends on where the entry came from: the same file opened in the main browser
    // has none, and opened from a chat it has one.
    EXPECT_FALSE(visible(QStringLiteral("showInFiles")));
    show(QStringLiteral("/srv/a.bin"), QStringLiteral("chat-1"));
    EXPECT_TRUE(visible(QStringLiteral("showInFiles")));

    server->refused = QStringLiteral("permission denied: only an administrator can open secret.md");
    show(QStringLiteral("/srv/secret.md"));
    // The title names the file without its folder. The description is the server's message with a
    // capital first letter and a full stop added.
    EXPECT_EQ(text(QStringLiteral("documentProblem")), QStringLiteral("Couldn't open secret.md"));
    EXPECT_EQ(property(QStringLiteral("documentProblem"), "description").toString(),
              QStringLiteral("Permission denied: only an administrator can open secret.md."));
    server->refused.clear();
    server->files.insert(QStringLiteral("/srv/secret.md"), "Now readable");
    // The same view has to recover: the refusal is lifted and the file put in place first, then
    // the button makes the model ask again.
    click(QStringLiteral("tryAgain"));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("documentMarkdown")));
}

TEST_F(DocumentViewTest, AFileReadAsAdministratorShowsFromMemory)
{
    server->refused = QStringLiteral("permission denied: only an administrator can open secret.md");
    show(QStringLiteral("/srv/secret.md"));
    auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
    ASSERT_TRUE(model);
    ASSERT_TRUE(visible(QStringLiteral("openAsAdmin")));
    EXPECT_EQ(text(QStringLiteral("openAsAdmin")), QStringLiteral("Open as Administrator…"));
    click(QStringLiteral("openAsAdmin"));
    // The button opens the sheet for exactly this path, as a file. No password is entered here;
    // the test closes the sheet and puts the bytes into the store itself.
    ASSERT_TRUE(model->adminSheet()->shown());
    EXPECT_EQ(model->adminSheet()->opening()->path(), QStringLiteral("/srv/secret.md"));
    EXPECT_EQ(model->adminSheet()->opening()->target().kind, AdminTarget::Kind::file);
    view_test::drain();
    model->adminSheet()->close();

    // What sudo read shows, marked, and is not asked for again while shown.
    const QUuid id(model->itemID());
    // Taken before the bytes are stored, so a copy made for showing them would be counted as well.
    const int copies = server->copies;
    // The bytes are kept by the id of the entry, not by path, and the view picks them up without
    // being loaded again. The refusal is still set, so the fake server cannot be what supplies
    // this text.
    fixture.app->adminDocuments().store(id, "# Root only\n");
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("documentMarkdown")));
    EXPECT_TRUE(visible(QStringLiteral("openedAsAdminNote")));
    // Two seconds are enough for a touched file to be read again in the other tests. Here four
    // pass and the number of copies must stay the same.
    fixture.time.clock.advanceSeconds(4);
    view_test::drain();
    EXPECT_EQ(server->copies, copies);

    // Switching to another entry keeps the copy; leaving a page that was closed drops it.
    BrowserItem other;
    other.id = QUuid::createUuid();
    other.serverID = serverID;
    other.kind = BrowserItem::Kind::document(QStringLiteral("/srv/other.md"));
    auto &store = fixture.app->browserItems();
    QList<BrowserItem> items = store.items();
    items << other;
    store.setItems(items);
    // The entry that is left is still in the store at this point, so its bytes have to remain for
    // a return to it.
    model->setItemID(other.id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(fixture.app->adminDocuments().contains(id));
    // Goes back first, so that the entry is the one being shown when it is taken out of the store.
    model->setItemID(id.toString(QUuid::WithoutBraces));
    QList<BrowserItem> left;
    for (const BrowserItem &item : store.items())
        if (item.id != id)
            left << item;
    store.setItems(left);
    // Leaves the entry again, this time after its removal from the store. That difference decides
    // whether the bytes are kept.
    model->setItemID(other.id.toString(QUuid::WithoutBraces));
    EXPECT_FALSE(fixture.app->adminDocuments().contains(id));
}

TEST_F(DocumentViewTest, APictureOrPdfReadAsAdministratorIsNeverWrittenToDisk)
{
    server->refused = QStringLiteral("permission denied: only an administrator can open it");
    // The picture and the PDF take the same path through the test and differ in the bytes and in
    // the name of the item that draws them. The refusal stays set, so both have to come from the
    // stored bytes.
    for (const auto &[path, bytes, drawn] :
         {std::tuple{QStringLiteral("/srv/root.png"), pngBytes(), QStringLiteral("zoomableImagePicture")},
          std::tuple{QStringLiteral("/srv/root.pdf"), pdfBytes(), QStringLiteral("documentPdfPage")}}) {
        SCOPED_TRACE(path.toStdString());
        show(path);
        auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
        ASSERT_TRUE(model);
        fixture.app->adminDocuments().store(QUuid(model->itemID()), bytes);
        view_test::drain();
        ASSERT_TRUE(view_test::waitFor([&] { return property(drawn, "status").toInt() == 1; }));
        // A data URL carries the bytes inside itself, so the item can draw them without a file.
        EXPECT_EQ(property(drawn, "source").toUrl().scheme(), QStringLiteral("data"));
        EXPECT_TRUE(visible(QStringLiteral("openedAsAdminNote")));
        // This is the folder where the fake copy would put the file. It may be missing or empty,
        // but nothing may have been written into it.
        const QDir folder = QFileInfo(BrowserDocuments::localCopyPath(serverID, path)).dir();
        EXPECT_TRUE(!folder.exists() || folder.isEmpty()) << folder.path().toStdString();
    }
}

TEST_F(DocumentViewTest, ATouchedFileShowsAgain)
{
    server->files.insert(QStringLiteral("/srv/notes.txt"), "first");
    show(QStringLiteral("/srv/notes.txt"));
    EXPECT_EQ(text(QStringLiteral("documentCodeText")), QStringLiteral("first"));
    // Both texts are five bytes long, so the size cannot give the change away. The version goes
    // from 5 and 1 to 5 and 2, and the time alone has to trigger the new read.
    server->files.insert(QStringLiteral("/srv/notes.txt"), "again");
    server->modified.insert(QStringLiteral("/srv/notes.txt"), 2);
    fixture.time.clock.advanceSeconds(2);
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("documentCodeText")), QStringLiteral("again"));
}

TEST_F(DocumentViewTest, LinksInADocumentOpenByWhereItWasOpened)
{
    server->files.insert(QStringLiteral("/srv/docs/README.md"),
                         "See [other](other%20notes.md) and [mail](mailto:a@example.org).\n");
    show(QStringLiteral("/srv/docs/README.md"));
    auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
    ASSERT_TRUE(model);
    auto &store = fixture.app->browserItems();

    // The Markdown's links reach the document through the reply's link opener.
    QObject *markdown = find(QStringLiteral("markdownText"));
    ASSERT_TRUE(markdown);
    // The test calls the same singleton that the Markdown uses and passes on the place stored in
    // the Markdown item, so the whole way from link to document is covered without a click.
    auto *links = engine().singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
    ASSERT_TRUE(links);
    const QVariantMap where = markdown->property("where").value<QJSValue>().toVariant().toMap();
    // The address is relative and percent-encoded. It is decoded and joined to the document's
    // folder: other%20notes.md in /srv/docs becomes /srv/docs/other notes.md.
    EXPECT_EQ(links->open(QStringLiteral("other%20notes.md"), where), QStringLiteral("handled"));
    ASSERT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items().last().kind, BrowserItem::Kind::document(QStringLiteral("/srv/docs/other notes.md")));
    // Checked with an ASSERT because the optional is read on the next line.
    ASSERT_TRUE(fixture.app->browserSelection());
    EXPECT_EQ(fixture.app->browserSelection()->itemID, store.items().last().id);
    EXPECT_EQ(fixture.app->selectedServerID(), serverID);
    // In the main browser every click adds an entry.
    EXPECT_EQ(model->openLink(QStringLiteral("other%20notes.md")), QStringLiteral("handled"));
    EXPECT_EQ(store.items().size(), 3);

    // Mail is handed over only after the person agrees; files and other schemes never.
    model->setAppLookup([](const QUrl &url) -> std::optional<QString> {
        if (url.scheme() == QLatin1String("mailto"))
            return QStringLiteral("Mail");
        return std::nullopt;
    });
    QList<QUrl> handed;
    // Records the addresses instead of starting a real browser, so the test can see what would
    // have left the app and when.
    fixture.app->systemBrowser = [&](const QUrl &url) { handed << url; };
    // The answer confirm means that the address is held back and the dialog is shown. The list
    // stays empty until confirmOpen hands the address over and hides the dialog.
    EXPECT_EQ(model->openLink(QStringLiteral("mailto:a@example.org")), QStringLiteral("confirm"));
    EXPECT_EQ(text(QStringLiteral("documentConfirmAddress")), QStringLiteral("a@example.org"));
    EXPECT_EQ(property(QStringLiteral("documentConfirmLink"), "title").toString(), QStringLiteral("Open in Mail?"));
    EXPECT_TRUE(property(QStringLiteral("documentConfirmLink"), "visible").toBool());
    EXPECT_TRUE(handed.isEmpty());
    model->confirmOpen();
    EXPECT_EQ(handed, QList<QUrl>{QUrl(QStringLiteral("mailto:a@example.org"))});
    EXPECT_FALSE(property(QStringLiteral("documentConfirmLink"), "visible").toBool());
    // An outside site from the main browser goes to the desktop's browser at once.
    EXPECT_EQ(model->openLink(QStringLiteral("https://example.org/")), QStringLiteral("handled"));
    EXPECT_EQ(handed.size(), 2);
    EXPECT_EQ(model->openLink(QStringLiteral("file:///etc/passwd")), QStringLiteral("discarded"));
    EXPECT_EQ(model->openLink(QStringLiteral("#top")), QStringLiteral("discarded"));
    // Still the three from before: neither the mail address, the outside site nor the two
    // discarded links added an entry.
    EXPECT_EQ(store.items().size(), 3);
}

TEST_F(DocumentViewTest, LinksInADocumentBesideAChatStayBesideIt)
{
    server->files.insert(QStringLiteral("/srv/docs/README.md"), "Text");
    show(QStringLiteral("/srv/docs/README.md"), QStringLiteral("chat-1"));
    auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
    ASSERT_TRUE(model);
    auto &store = fixture.app->browserItems();
    EXPECT_EQ(model->openLink(QStringLiteral("other.md")), QStringLiteral("handled"));
    EXPECT_EQ(model->openLink(QStringLiteral("other.md")), QStringLiteral("handled"));
    EXPECT_EQ(model->openLink(QStringLiteral("https://example.org/")), QStringLiteral("handled"));
    // The README, the linked file and the web page. Opening other.md twice adds it once, unlike in
    // the main browser, where the second click adds another entry.
    ASSERT_EQ(store.items().size(), 3) << "the chat's entry of the same file is reused";
    EXPECT_EQ(store.items()[1].fromChat, QStringLiteral("chat-1"));
    // Beside a chat an outside site becomes an entry of its own instead of going to the desktop's
    // browser.
    EXPECT_EQ(store.items()[2].kind, BrowserItem::Kind::web(QUrl(QStringLiteral("https://example.org/"))));
    const ChatPane pane = fixture.app->chatOpenings().pane(serverID, QStringLiteral("chat-1"));
    // The tabs follow the order of opening, and the one opened last is current. The README is not
    // among them because the helper put it straight into the store.
    EXPECT_EQ(pane.tabs,
              (QList<ChatOpening>{ChatOpening::browser(serverID, store.items()[1].id),
                                  ChatOpening::browser(serverID, store.items()[2].id)}));
    EXPECT_EQ(pane.current, pane.tabs.last().id());
    EXPECT_TRUE(pane.shown);
    view_test::drain();
}

TEST_F(DocumentViewTest, PicturesOfAMarkdownDocumentComeFromBesideIt)
{
    // The second picture has no caption text and leads out of the folder to /srv/notes.txt, which
    // exists but cannot be drawn. It has to fall back to a visible caption with the path as it was
    // written.
    server->files.insert(QStringLiteral("/srv/docs/README.md"), "Intro\n\n![Chart](img/chart.png)\n\n![](../notes.txt)\n");
    server->files.insert(QStringLiteral("/srv/docs/img/chart.png"), pngBytes());
    server->files.insert(QStringLiteral("/srv/notes.txt"), "not a picture");
    show(QStringLiteral("/srv/docs/README.md"));
    const auto pictures = view_test::findAll(root(), QStringLiteral("documentImagePicture"));
    ASSERT_EQ(pictures.size(), 2);
    ASSERT_TRUE(view_test::waitFor([&] { return pictures[0]->property("status").toInt() == 1; }));
    // Never drawn larger than its own 40 points.
    EXPECT_EQ(pictures[0]->property("width").toReal(), 40);
    EXPECT_EQ(pictures[0]->property("height").toReal(), 30);
    const auto captions = view_test::findAll(root(), QStringLiteral("documentImageCaption"));
    ASSERT_EQ(captions.size(), 2);
    EXPECT_TRUE(captions[1]->property("visible").toBool());
    EXPECT_EQ(captions[1]->property("text").toString(), QStringLiteral("../notes.txt"));
}

TEST_F(DocumentViewTest, TheMenuStepsTheSharedTextZoomAndAPinchMovesItFreely)
{
    // The text zoom is saved and shared, so a value left by an earlier run would change the
    // starting point. Without one it starts at 1.0.
    Defaults::shared().remove(QStringLiteral("document.textZoom"));
    server->files.insert(QStringLiteral("/srv/run.sh"), "echo hi\n");
    show(QStringLiteral("/srv/run.sh"));
    ASSERT_TRUE(visible(QStringLiteral("documentCodeText")));
    const QJSValue zoom = root()->property("documentZoom").value<QJSValue>();
    ASSERT_TRUE(zoom.isObject());
    EXPECT_TRUE(zoom.property(QStringLiteral("fit")).isUndefined()) << "text does not fit";
    zoom.property(QStringLiteral("zoomIn")).call();
    EXPECT_DOUBLE_EQ(Defaults::shared().doubleValue(QStringLiteral("document.textZoom")).value_or(0), 1.15);
    // The font takes whole pixels, so the scaled size is rounded. That is why the zoom is checked
    // on the saved value and the font apart from it.
    EXPECT_EQ(property(QStringLiteral("documentCodeText"), "font").value<QFont>().pixelSize(), 15);
    zoom.property(QStringLiteral("actualSize")).call();
    EXPECT_DOUBLE_EQ(Defaults::shared().doubleValue(QStringLiteral("document.textZoom")).value_or(0), 1.0);

    // A pinch scales the zoom it started from, stops at the ladder's ends, and the next one starts
    // where it left off.
    auto *model = qobject_cast<DocumentViewModel *>(find(QStringLiteral("documentModel")));
    ASSERT_TRUE(model);
    model->pinchText(1.1);
    EXPECT_DOUBLE_EQ(model->textZoom(), 1.1);
    // Still the same pinch, so the factor applies to the 1.0 it began with and not to 1.1. The
    // result of 4.0 is cut to the upper end, 3.0.
    model->pinchText(4.0);
    EXPECT_DOUBLE_EQ(model->textZoom(), 3.0);
    model->endPinchText();
    // A new pinch starts from the 3.0 that was reached: 3.0 × 0.5 = 1.5. The 0.1 after it would
    // give 0.3 and stops at the lower end, 0.5.
    model->pinchText(0.5);
    EXPECT_DOUBLE_EQ(model->textZoom(), 1.5);
    model->pinchText(0.1);
    EXPECT_DOUBLE_EQ(model->textZoom(), 0.5);
    model->endPinchText();
    EXPECT_EQ(property(QStringLiteral("documentCodeText"), "font").value<QFont>().pixelSize(), 7);
    // Off the ladder, the menu steps onto it.
    model->pinchText(2.2);
    model->endPinchText();
    zoom.property(QStringLiteral("zoomOut")).call();
    EXPECT_DOUBLE_EQ(model->textZoom(), 1.0);
}

TEST_F(DocumentViewTest, TheMenuZoomsAPictureOrAPdfAndFitsItAgain)
{
    // Starts without a saved text zoom, so the check at the end of each case shows that zooming a
    // picture or a page did not write one.
    Defaults::shared().remove(QStringLiteral("document.textZoom"));
    struct Case {
        QString path;
        QByteArray bytes;
        QString drawn; // the item that grows with the zoom
    };
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='1000'>"
                           "<rect width='2000' height='1000' fill='red'/></svg>";
    const Case cases[] = {
        {QStringLiteral("/srv/big.png"), pngBytes({2000, 1000}), QStringLiteral("zoomableImagePicture")},
        {QStringLiteral("/srv/big.svg"), svg, QStringLiteral("zoomableImagePicture")},
        {QStringLiteral("/srv/paper.pdf"), pdfBytes(), QStringLiteral("documentPdfPage")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        server->files.insert(c.path, c.bytes);
        show(c.path);
        ASSERT_TRUE(view_test::waitFor([&] { return property(c.drawn, "status").toInt() == 1; }));
        const QJSValue zoom = root()->property("documentZoom").value<QJSValue>();
        ASSERT_TRUE(zoom.isObject());
        ASSERT_TRUE(zoom.property(QStringLiteral("fit")).isCallable());
        const auto width = [&] { return property(c.drawn, "width").toReal(); };
        const double fitted = width();
        EXPECT_GT(fitted, 100);
        EXPECT_LT(fitted, 700) << "fitted to the 700 point wide view";
        zoom.property(QStringLiteral("zoomIn")).call();
        // One step multiplies the fitted width by 1.25 and does not jump to a fixed ladder, as the
        // text zoom does.
        EXPECT_NEAR(width(), fitted * 1.25, 0.01);
        zoom.property(QStringLiteral("actualSize")).call();
        // Actual size is the picture's own 2000 for the PNG and the SVG, and the page width in
        // points for the PDF, about 595 for the writer's default A4. The half point of room covers
        // the rounding of the page size.
        EXPECT_NEAR(width(),
                    c.drawn == QLatin1String("documentPdfPage") ? QPageSize(QPageSize::A4).size(QPageSize::Point).width() : 2000,
                    0.5);
        zoom.property(QStringLiteral("fit")).call();
        EXPECT_NEAR(width(), fitted, 0.01);
        // The text zoom is left alone.
        EXPECT_FALSE(Defaults::shared().doubleValue(QStringLiteral("document.textZoom")).has_value());
    }

    // Nothing to zoom on the error screen.
    server->refused = QStringLiteral("no such file");
    show(QStringLiteral("/srv/gone.md"));
    EXPECT_FALSE(root()->property("documentZoom").value<QJSValue>().isObject());
}

TEST(DocumentZoomControl, ACommandAfterItsViewWentDoesNothing)
{
    // Declared before both models, so it is destroyed after them and their pointers to it stay
    // valid to the end.
    ZoomControl control;
    auto picture = std::make_unique<ZoomableImageModel>();
    picture->setControl(&control);
    // No QML engine creates these models here, so the test makes the call that the engine would
    // make once the properties are set.
    picture->componentComplete();
    picture->setViewSize({1032, 832});
    picture->setImageSize({4000, 3000});
    ASSERT_TRUE(control.targeted());
    control.zoomIn();
    // One step of 1.25 from a fitted 0.25. That fit is 1000 / 4000, so 32 of the view's 1032
    // points stay free. The width decides, as the height would allow more.
    EXPECT_DOUBLE_EQ(picture->magnification(), 0.3125);
    // Another view takes the control over; the first no longer answers.
    PdfZoomModel pdf;
    pdf.setControl(&control);
    pdf.componentComplete();
    control.zoomIn();
    EXPECT_DOUBLE_EQ(picture->magnification(), 0.3125);
    // The command reached the PDF, whose own zoom now replaces the automatic fit, and the picture
    // kept its value.
    EXPECT_FALSE(pdf.autoScale());
    pdf.setControl(nullptr);
    // When the current view lets go, the control has no target at all and does not return to the
    // picture that had it before.
    EXPECT_FALSE(control.targeted());
    // The picture still holds the control from the start, so it is cleared first and set anew to
    // make the picture the target again.
    picture->setControl(nullptr);
    picture->setControl(&control);
    // Destroys the model while it is the target. The control has to forget it, or the two commands
    // below would reach a deleted object. They have nothing to check and pass by returning.
    picture.reset();
    EXPECT_FALSE(control.targeted());
    control.zoomIn();
    control.fit();
}
