// Making a reply's code block card: the main thread's CPU time from making the card to its first
// frame on screen (offscreen, software renderer, 760 x 800 points), and to delete it, median over
// many cards, with the objects each card holds. The block is the six-line C++ block of the mixed
// chat's replies; --shell makes a shell command (whose card offers Run in Terminal), --long a
// 300-line block cut to its budget. --qml FILE times the root item of FILE instead (to weigh a
// part of the card alone).
//
// bench_code_block_view [--shell] [--long] [--count N] [--qml FILE] [--objects]
//   --objects: also the card's objects by class.

#include "ViewBench.h"

#include "chat/transcript/views/TranscriptContext.h"
#include "core/Clock.h"
#include "ui/FrameIncubationController.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

const char codeBlockSource[] = R"(
import QtQuick
import Vantle.Transcript
CodeBlock {}
)";

QString sampleCode(bool shell, bool longCode)
{
    if (shell)
        return QStringLiteral("cd ~/app && npm test -- parser\n");
    QString code = QStringLiteral("int parse(const char *text) {\n    Reader reader(text);\n    while (reader.next())\n"
                                  "        reader.keep();\n    return reader.count() + 4;\n}\n");
    if (longCode)
        for (int i = 0; i < 300; ++i)
            code += QStringLiteral("    total += part(%1); // the part of line %1\n").arg(i);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    bool shell = false, longCode = false, listObjects = false;
    int count = 200;
    QString qmlFile;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--shell"))
            shell = true;
        else if (!std::strcmp(argv[i], "--long"))
            longCode = true;
        else if (!std::strcmp(argv[i], "--count") && i + 1 < argc)
            count = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--objects"))
            listObjects = true;
        else if (!std::strcmp(argv[i], "--qml") && i + 1 < argc)
            qmlFile = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    ScopedManualClock time;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FrameIncubationController incubation;
    engine.setIncubationController(&incubation);
    QQuickWindow window;
    window.resize(760, 800);
    window.show();
    ViewBench::waitFrames(window);

    TranscriptContext context;
    context.setInChat(true);
    QQmlComponent component(&engine);
    if (qmlFile.isEmpty()) {
        component.setData(codeBlockSource, QUrl());
    } else {
        QFile file(qmlFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(qmlFile));
            return 1;
        }
        component.setData(file.readAll(), QUrl::fromLocalFile(qmlFile));
    }
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    const QVariantMap properties = qmlFile.isEmpty()
        ? QVariantMap{{QStringLiteral("width"), 680},
                      {QStringLiteral("context"), QVariant::fromValue(&context)},
                      {QStringLiteral("source"), sampleCode(shell, longCode)},
                      {QStringLiteral("info"), shell ? QStringLiteral("sh") : QStringLiteral("cpp")}}
        : QVariantMap{{QStringLiteral("width"), 680}};

    std::vector<double> make, remove;
    qsizetype objects = 0;
    std::map<QString, int> classes;
    double height = 0;
    for (int i = 0; i < count + 10; ++i) {
        const double start = ViewBench::cpuMs();
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!view) {
            std::fprintf(stderr, "cannot make the view: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        view->setParentItem(window.contentItem());
        QCoreApplication::processEvents();
        ViewBench::waitFrames(window, 1, 200);
        const double made = ViewBench::cpuMs();
        const QList<QObject *> children = view->findChildren<QObject *>();
        objects = children.size() + 1;
        if (i == 0 && listObjects) {
            classes[QString::fromLatin1(view->metaObject()->className())]++;
            for (const QObject *child : children)
                classes[QString::fromLatin1(child->metaObject()->className())]++;
        }
        height = view->height() > 0 ? view->height() : view->implicitHeight();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i < 10)
            continue; // the first ones load the types
        make.push_back(made - start);
        remove.push_back(ViewBench::cpuMs() - made);
    }
    const auto made = ViewBench::spread(make), removed = ViewBench::spread(remove);
    std::printf("%s: make %.3f ms (mean %.3f)  delete %.3f ms  %.0f points  %lld objects  (%d cards)\n",
                qmlFile.isEmpty() ? (shell          ? "shell block"
                                         : longCode ? "long block"
                                                    : "code block")
                                  : qPrintable(qmlFile),
                made.median, made.mean, removed.median, height, qlonglong(objects), count);
    for (const auto &[name, n] : classes)
        std::printf("  %3d %s\n", n, qPrintable(name));
    return 0;
}
