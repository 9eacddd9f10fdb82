// Checks the include layers of the source tree:
//   vantle-layers <source root> [layer table] [--base <folder>] [--refuse <folder>]... [--only <folder>]
// It also refuses `catch (...)` blocks that are empty, another rule that keeps the layers clean.
//
// The table (tools/layers/layers.txt by default) names the folders of each layer, bottom to top;
// a "|" between the folders of a layer keeps the groups on either side apart: no folder of one
// includes a folder of another.
// Every C++ file of the tree belongs to the layer of the longest table folder its path starts
// with, or to the views layer when a folder on its path is called "views". A quoted include of
// another file of the tree fails the check when it runs to a higher layer, when it reaches a file
// outside the table (tests and test doubles among them), and when the folders include each other
// in a circle. Prints one line per fault and exits with 1 when there is any.
//
// A program of its own (vantled, vantle-service) is checked with the base it shares (--base, its
// files included as "<base name>/File.h", below every layer) and the folders it must never reach
// (--refuse: the other program, the app): an include found in one of those fails, and so does
// any include of the base's own files that reaches outside the base.
//
// A program whose files include each other from the source root, as the app's do (the tunnel
// helper, the notification receiver), is checked with --only <its folder, from the root>: only the
// files under that folder are read, with the program's own table, and an include of any file of
// the tree outside that table (the app's, another program's) fails.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Folders that hold no app code: tests, benchmarks, tools, build output and other projects' code.
const QStringList skipped = {QStringLiteral("tests"), QStringLiteral("testing"), QStringLiteral("bench"), QStringLiteral("fuzz"),
                             QStringLiteral("tools"), QStringLiteral("scripts"), QStringLiteral("docs"),
                             QStringLiteral("resources"), QStringLiteral("node_modules"),
                             // The server daemon and the account service: programs of their own, each with
                             // its own table (vantled/layers.txt, service/layers.txt).
                             QStringLiteral("vantled"), QStringLiteral("service"),
                             // The tunnel helper and the notification receiver: programs over the core,
                             // each with its own table (helpers/tunnel/layers.txt, helpers/notify/layers.txt,
                             // checked with --only), which nothing of the app may include.
                             QStringLiteral("helpers"),
                             // The base those two share, checked with each of them (--base).
                             QStringLiteral("common"),
                             // Other projects' code kept as they ship it.
                             QStringLiteral("third_party")};

struct Table {
    QMap<QString, int> folders; // folder → layer
    QMap<QString, int> groups;  // folder → its group on a layer that "|" divides
    QStringList names;          // the folders of each layer, for messages
    std::optional<int> views;   // the layer of every views folder
};

std::optional<Table> readTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Table table;
    int layer = 0;
    int group = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList folders = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool divided = folders.contains(QLatin1String("|"));
        for (const QString &folder : folders) {
            if (folder == QLatin1String("|"))
                ++group;
            else if (divided)
                table.groups.insert(folder, group);
            if (folder == QLatin1String("|"))
                continue;
            if (folder == QLatin1String("views"))
                table.views = layer;
            else
                table.folders.insert(folder, layer);
        }
        table.names << folders.join(QLatin1Char(' '));
        ++layer;
        ++group;
    }
    return table;
}

// The layer of a file or folder of the tree (a path relative to the root), if the table places it.
std::optional<int> layerOf(const Table &table, const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (table.views && parts.mid(0, parts.size() - 1).contains(QLatin1String("views")))
        return table.views;
    for (qsizetype n = parts.size(); n > 0; --n) {
        const auto found = table.folders.constFind(parts.mid(0, n).join(QLatin1Char('/')));
        if (found != table.folders.constEnd())
            return *found;
    }
    return std::nullopt;
}

// The group of a file's table folder on a layer that "|" divides, if any.
std::optional<int> groupOf(const Table &table, const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype n = parts.size(); n > 0; --n) {
        const QString folder = parts.mid(0, n).join(QLatin1Char('/'));
        if (table.folders.contains(folder)) {
            const auto found = table.groups.constFind(folder);
            return found == table.groups.constEnd() ? std::nullopt : std::optional<int>(*found);
        }
    }
    return std::nullopt;
}

QString folderOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : relative.left(slash);
}

// Blocks `catch (...) {}` that hold nothing but comments: a failure handled by no code and logged
// by no line.
QStringList emptyCatches(const QString &relative, const QString &content)
{
    static const QRegularExpression emptyCatch(QStringLiteral(R"re(catch\s*\(\s*\.\.\.\s*\)\s*\{(\s|//[^\n]*\n|/\*.*?\*/)*\})re"),
                                               QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    auto matches = emptyCatch.globalMatch(content);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const auto line = content.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
        found << QStringLiteral("%1:%2: catch (...) with an empty block: handle the failure, or log why it may be "
                                "ignored")
                     .arg(relative)
                     .arg(line);
    }
    return found;
}

struct Include {
    QString from; // file
    QString to;   // file
    int line = 0;
};

// The folders on a circle of includes, each circle once (Tarjan's strongly connected components).
QList<QStringList> circles(const QMap<QString, QSet<QString>> &edges)
{
    QHash<QString, int> index, low;
    QSet<QString> onStack;
    QStringList stack;
    QList<QStringList> found;
    int next = 0;
    std::function<void(const QString &)> visit = [&](const QString &v) {
        index[v] = low[v] = next++;
        stack << v;
        onStack.insert(v);
        for (const QString &w : edges.value(v)) {
            if (!index.contains(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.contains(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            QStringList component;
            QString w;
            do {
                w = stack.takeLast();
                onStack.remove(w);
                component << w;
            } while (w != v);
            if (component.size() > 1) {
                component.sort();
                found << component;
            }
        }
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        if (!index.contains(it.key()))
            visit(it.key());
    return found;
}

// The folder among `folders` that holds `include` (a quoted include's path, read from that folder
// as an include root), if any.
std::optional<QString> foundIn(const QList<QDir> &folders, const QString &include)
{
    for (const QDir &folder : folders)
        if (QFileInfo::exists(folder.filePath(include)))
            return folder.path();
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList positional;
    std::optional<QDir> base;
    QList<QDir> refused;
    std::optional<QString> only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--only") && i + 1 < argc) {
            only = QDir::cleanPath(QString::fromLocal8Bit(argv[++i]));
        } else if ((arg == QLatin1String("--base") || arg == QLatin1String("--refuse")) && i + 1 < argc) {
            const QDir folder(QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath());
            if (arg == QLatin1String("--base"))
                base = folder;
            else
                refused << folder;
        } else {
            positional << arg;
        }
    }
    if (positional.isEmpty() || positional.size() > 2) {
        std::fprintf(stderr, "usage: %s <source root> [layer table] [--base <folder>] [--refuse <folder>]... [--only <folder>]\n",
                     argv[0]);
        return 2;
    }
    const QDir root(QFileInfo(positional.at(0)).absoluteFilePath());
    const QString tablePath = positional.size() == 2 ? positional.at(1)
                                                     : root.filePath(QStringLiteral("tools/layers/layers.txt"));
    const auto table = readTable(tablePath);
    if (!table) {
        std::fprintf(stderr, "cannot read the layer table %s\n", qPrintable(tablePath));
        return 2;
    }

    QStringList faults;
    QList<Include> includes;
    static const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    if (only
        && (only->startsWith(QLatin1String("..")) || QDir::isAbsolutePath(*only) || !QFileInfo(root.filePath(*only)).isDir())) {
        std::fprintf(stderr, "--only %s is no folder under %s\n", qPrintable(*only), qPrintable(root.path()));
        return 2;
    }
    QDirIterator it(only ? root.filePath(*only) : root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (!only
            && (!relative.contains(QLatin1Char('/')) || skipped.contains(top) || top.startsWith(QLatin1Char('.'))
                || top.startsWith(QLatin1String("build"))))
            continue;
        ++files;
        if (!layerOf(*table, relative))
            faults << QStringLiteral("%1: its folder is in no layer of %2").arg(relative, tablePath);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            faults << QStringLiteral("%1: cannot be read").arg(relative);
            continue;
        }
        const QString content = QString::fromUtf8(file.readAll());
        for (const QString &fault : emptyCatches(relative, content))
            faults << fault;
        const QStringList lines = content.split(QLatin1Char('\n'));
        for (int number = 1; number <= lines.size(); ++number) {
            const QString &text = lines.at(number - 1);
            const auto match = includeLine.match(text);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            // Includes without a folder are the file's neighbours or generated headers.
            if (!target.contains(QLatin1Char('/')))
                continue;
            includes.append({relative, target, number});
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "no source files under %s\n", qPrintable(root.path()));
        return 2;
    }

    QMap<QString, QSet<QString>> edges;
    QMap<QPair<QString, QString>, Include> example;
    for (const Include &include : std::as_const(includes)) {
        const auto from = layerOf(*table, include.from);
        if (!from)
            continue; // reported above
        const QString where = QStringLiteral("%1:%2").arg(include.from).arg(include.line);
        const QString top = include.to.section(QLatin1Char('/'), 0, 0);
        if (top == QLatin1String("tests") || top == QLatin1String("testing")) {
            faults << QStringLiteral("%1: includes %2, which is test code").arg(where, include.to);
            continue;
        }
        if (!QFileInfo::exists(root.filePath(include.to))) {
            if (base && top == base->dirName() && QFileInfo::exists(base->filePath(include.to.mid(top.size() + 1))))
                continue; // the shared base, below every layer
            if (const auto other = foundIn(refused, include.to))
                faults
                    << QStringLiteral("%1: includes %2, which is %3's and never this program's").arg(where, include.to, *other);
            continue; // otherwise a header of a library, found through its include path
        }
        const auto to = layerOf(*table, include.to);
        if (!to && only) {
            faults << QStringLiteral("%1: includes %2, which is outside the layers of %3: never this program's")
                          .arg(where, include.to, *only);
            continue;
        }
        if (!to) {
            faults << QStringLiteral("%1: includes %2, whose folder is in no layer").arg(where, include.to);
            continue;
        }
        if (*to > *from) {
            faults << QStringLiteral("%1: includes %2, which runs upward from layer %3 (%4) to layer %5 (%6)")
                          .arg(where, include.to)
                          .arg(*from + 1)
                          .arg(table->names.value(*from))
                          .arg(*to + 1)
                          .arg(table->names.value(*to));
            continue;
        }
        const auto fromGroup = groupOf(*table, include.from), toGroup = groupOf(*table, include.to);
        if (*to == *from && fromGroup && toGroup && *fromGroup != *toGroup) {
            faults << QStringLiteral("%1: includes %2, which its layer (%3) keeps apart from it")
                          .arg(where, include.to, table->names.value(*from));
            continue;
        }
        const QString a = folderOf(include.from), b = folderOf(include.to);
        if (a != b) {
            edges[a].insert(b);
            example.insert({a, b}, include);
        }
    }
    // The base's own includes stay in the base: none reaches this program or a refused folder.
    if (base) {
        QList<QDir> outside = refused;
        outside.prepend(root);
        const QFileInfoList baseFiles = base->entryInfoList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
        for (const QFileInfo &info : baseFiles) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                faults << QStringLiteral("%1: cannot be read").arg(info.filePath());
                continue;
            }
            ++files;
            const QString content = QString::fromUtf8(file.readAll());
            const QString name = base->dirName() + QLatin1Char('/') + info.fileName();
            for (const QString &fault : emptyCatches(name, content))
                faults << fault;
            const QStringList lines = content.split(QLatin1Char('\n'));
            for (int number = 1; number <= lines.size(); ++number) {
                const auto match = includeLine.match(lines.at(number - 1));
                if (!match.hasMatch() || !match.captured(1).contains(QLatin1Char('/')))
                    continue;
                const QString target = match.captured(1);
                const QString top = target.section(QLatin1Char('/'), 0, 0);
                if (top == base->dirName() && QFileInfo::exists(base->filePath(target.mid(top.size() + 1))))
                    continue;
                if (const auto other = foundIn(outside, target))
                    faults << QStringLiteral("%1:%2: includes %3, which is %4's: the shared base includes only itself")
                                  .arg(name)
                                  .arg(number)
                                  .arg(target, *other);
            }
        }
    }

    for (const QStringList &circle : circles(edges)) {
        QStringList through;
        for (const QString &a : circle)
            for (const QString &b : circle)
                if (edges.value(a).contains(b)) {
                    const Include &e = example.value({a, b});
                    through << QStringLiteral("%1:%2 includes %3").arg(e.from).arg(e.line).arg(e.to);
                }
        faults << QStringLiteral("the folders %1 include each other in a circle: %2")
                      .arg(circle.join(QStringLiteral(", ")), through.join(QStringLiteral("; ")));
    }

    faults.sort();
    for (const QString &fault : std::as_const(faults))
        std::printf("%s\n", qPrintable(fault));
    if (!faults.isEmpty()) {
        std::printf("%lld faults in %d files\n", static_cast<long long>(faults.size()), files);
        return 1;
    }
    std::printf("the includes of %d files keep their layers\n", files);
    return 0;
}
