// Streaming a reply into the reply view.
//
// Prints: the cost of one 20-byte step of a 50 KB reply growing into the view, near the first, the
// 25th and the 50th kilobyte: the reply builder, the text documents the view fills and their
// layout at 600 points wide, and the frame that draws them. The views stand in a window
// (offscreen, software renderer) that follows the reply's end, as a chat does while a reply
// streams; a step is timed from the new text until its frame is swapped, as main-thread CPU and
// wall time. Every chunk of the reply is unique, so no cache serves one it met before. The view
// replaces only the tail of the run that grows, so the step cost stays flat.
// Target: flat steps (the last within 2 times the first).

#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"
#include "chat/transcript/views/ReplyTextDocument.h"

#include "ViewBench.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString mixedReply(qsizetype size)
{
    QString out;
    for (int i = 1; out.size() < size; ++i) {
        out += QStringLiteral("## Step %1: update the parser\n\n"
                              "The change in `src/parser/Reader.cpp:120` keeps **every** block and *each* inline mark; see "
                              "[the notes](https://example.com/notes/%1) for the figures.\n"
                              "A second line of the same paragraph goes on with ~~old~~ new words.\n\n"
                              "- first item %1 with `code`\n- second item\n  - nested item\n- [x] a finished task\n\n"
                              "> A quoted remark about step %1.\n\n")
                   .arg(i);
        if (i % 8 == 0)
            out += QStringLiteral("```cpp\nint main() {\n    return %1;\n}\n```\n\n").arg(i);
    }
    return out.left(size);
}

// One text piece's view: a text edit and the document filler the reply view gives it.
struct TextView {
    std::unique_ptr<QQuickItem> edit;
    std::unique_ptr<ReplyTextDocument> filler;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextEdit { width: 600; readOnly: true; textFormat: TextEdit.RichText; "
                      "wrapMode: TextEdit.Wrap }",
                      QUrl());
    QQuickWindow window;
    window.resize(600, 800);
    window.show();
    // The views in a column that the window shows from its end, as a chat follows a streaming reply.
    QQuickItem column(window.contentItem());
    column.setWidth(600);
    ViewBench::waitFrames(window);

    const QString reply = mixedReply(50 * 1024);
    const qsizetype step = 20;
    ReplyBuilder::Style style;
    QHash<QString, std::shared_ptr<TextView>> views;
    std::vector<std::shared_ptr<TextView>> order;
    std::vector<double> near[3], nearWall[3];
    const qsizetype positions[3] = {1, 25, 50};
    int missedFrames = 0;
    for (qsizetype end = step; end <= reply.size(); end += step) {
        const QString text = reply.left(end);
        const double start = ViewBench::cpuMs();
        const double startWall = ViewBench::wallMs();
        const QList<ReplyPiece> pieces = ReplyBuilder::pieces(text, {}, style);
        for (const ReplyPiece &piece : pieces) {
            const auto *run = piece.as<ReplyPiece::Text>();
            if (!run)
                continue;
            std::shared_ptr<TextView> &slot = views[piece.id()];
            if (!slot) {
                slot = std::make_shared<TextView>();
                order.push_back(slot);
            }
            TextView &view = *slot;
            if (!view.edit) {
                view.edit.reset(qobject_cast<QQuickItem *>(component.create()));
                view.edit->setParentItem(&column);
                view.filler = std::make_unique<ReplyTextDocument>();
                view.filler->setDocument(view.edit->property("textDocument").value<QQuickTextDocument *>());
            }
            const QVariant value = QVariant::fromValue(run->run);
            if (view.filler->run() == value)
                continue;
            view.filler->setRun(value);
            view.filler->update();
        }
        // The column stacks the views and stands so that its end is at the window's bottom.
        double y = 0;
        for (const auto &view : order) {
            view->edit->setY(y);
            y += view->edit->height();
        }
        column.setHeight(y);
        column.setY(std::min(0.0, window.height() - y));
        window.update();
        if (!ViewBench::waitFrames(window, 1, 2000))
            ++missedFrames;
        const double spent = (ViewBench::cpuMs() - start) * 1000;
        const double spentWall = (ViewBench::wallMs() - startWall) * 1000;
        for (int i = 0; i < 3; ++i)
            if (std::abs(double(end) - positions[i] * 1024.0) <= 512) {
                near[i].push_back(spent);
                nearWall[i].push_back(spentWall);
            }
    }
    std::printf("50 KB reply streamed into the view in a window in %lld-byte steps (%lld text views)%s\n", qlonglong(step),
                qlonglong(views.size()), missedFrames ? "  (some steps drew no frame)" : "");
    for (int i = 0; i < 3; ++i)
        std::printf("  one step near %2lld KB, to its frame: %7.1f us main-thread CPU, %7.1f us wall (medians)\n",
                    qlonglong(positions[i]), median(near[i]), median(nearWall[i]));
    const double ratio = median(near[2]) / std::max(1.0, median(near[0]));
    std::printf("  last / first: %.2fx%s\n", ratio, ratio <= 2.0 ? "" : "  (not flat)");
    return 0;
}
