/*
 * Works by text matching, not by a QML parser. scan() walks the tree for CMake files that declare
 * modules and for C++ sources, and lex() splits each source into code and string literals.
 * Declarations are looked for in the code and .qml file names in the strings. Each one found is
 * resolved to a "<uri>/<name>" key and put in one set, and the components whose key is not in that
 * set are reported.
 */
#include "QmlReachability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace QmlReachability {

namespace {

// Folders that hold no app code: what they create does not make a view reachable.
const QSet<QString> skipped{QStringLiteral("tests"), QStringLiteral("testing"),   QStringLiteral("bench"),
                            QStringLiteral("fuzz"),  QStringLiteral("tools"),     QStringLiteral("scripts"),
                            QStringLiteral("docs"),  QStringLiteral("resources"), QStringLiteral("node_modules"),
                            QStringLiteral(".git")};

// Applies to a folder at any depth, and by prefix: "build-debug" is left out, and so is "builder".
bool skippedFolder(const QString &name)
{
    return skipped.contains(name) || name.startsWith(QLatin1String("build")) || name.startsWith(QLatin1Char('.'));
}

// Every file of the tree under `folder`, leaving out the folders that hold no app code.
void collect(const QString &folder, QStringList &files)
{
    // The folder the walk starts from is not itself held against the skipped names, only those
    // beneath it.
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files))
        files << dir.filePath(name);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!skippedFolder(name))
            collect(dir.filePath(name), files);
}

QString readText(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, so it adds no references and no error is raised.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// What the first pass keeps of one file, so that its names can be resolved once all modules are
// known.
struct QmlFile {
    Component component;
    QStringList imports;           // the Vantle modules it imports unqualified
    QHash<QString, QString> named; // qualifier -> the Vantle module imported under it
    QStringList declared;          // type names it declares objects of ("Qualifier.Name" when qualified)
    QStringList fileNames;         // "<uri or empty>/<name>" of the .qml files its strings name
};

// "<uri>/<name>" of every "[...Vantle/X/]Name.qml" in the strings; the uri is empty for a bare name.
QStringList namedFiles(const QStringList &strings)
{
    // "qrc:/Vantle/Window/MainWindow.qml" gives "Vantle.Window/MainWindow", while a bare
    // "MainWindow.qml" gives "/MainWindow". The name must start with a capital.
    static const QRegularExpression file(QStringLiteral("(?:Vantle/([A-Za-z/]+)/)?([A-Z][A-Za-z0-9_]*)\\.qml"));
    QStringList out;
    for (const QString &s : strings) {
        auto it = file.globalMatch(s);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString uri = m.captured(1).isEmpty()
                ? QString()
                : QStringLiteral("Vantle.") + m.captured(1).replace(QLatin1Char('/'), QLatin1Char('.'));
            out << uri + QLatin1Char('/') + m.captured(2);
        }
    }
    return out;
}

} // namespace

// Goes through the source once, character by character. Quotes inside comments and comment marks
// inside strings are passed over with what holds them, so neither can start the other.
Lexed lex(const QString &source)
{
    Lexed out;
    out.code.reserve(source.size());
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source.at(i);
        const QChar next = i + 1 < n ? source.at(i + 1) : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            // Stops at the newline and leaves it to be copied, as the import pattern is anchored
            // to line starts.
            while (i < n && source.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // A comment that is never closed takes the rest of the source. The space put in its
            // place keeps the words on both sides apart.
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.code += QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            QString text;
            ++i;
            while (i < n && source.at(i) != c) {
                // Drops the backslash and takes the next character as it is, so an escaped quote
                // does not end the literal.
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                text += source.at(i);
                ++i;
            }
            // Steps over the closing quote. After an unclosed literal this goes past the end,
            // which the loop's condition allows for.
            ++i;
            out.strings << text;
            // An empty literal stays in the code, so that braces and type names inside strings are
            // not taken for declarations.
            out.code += QLatin1String("\"\"");
        } else {
            out.code += c;
            ++i;
        }
    }
    return out;
}

// Runs in two passes: the first gathers every module's component names and every file's
// references, the second resolves the references against those names.
Report scan(const QString &given, const QStringList &roots)
{
    const QString root = QDir(given).absolutePath();
    const QDir base(root);
    // The URI must come straight after the call's first argument. Only the first match in a
    // CMakeLists.txt is used, so a folder stands for one module at most.
    static const QRegularExpression module(QStringLiteral("vantle_qml_module\\(\\s*\\S+\\s+URI\\s+([A-Za-z.]+)"));
    static const QRegularExpression import(
        QStringLiteral("^\\s*import\\s+(Vantle\\.[A-Za-z.]+)(?:\\s+[0-9.]+)?(?:\\s+as\\s+([A-Za-z_][A-Za-z0-9_]*))?"),
        QRegularExpression::MultilineOption);
    // An object declaration: a type name, perhaps behind the qualifier of its import, followed by
    // its braces.
    static const QRegularExpression declaration(
        QStringLiteral("(?<![\\w.])((?:[A-Za-z_][A-Za-z0-9_]*\\.)?[A-Z][A-Za-z0-9_]*)\\s*\\{"));

    QList<QmlFile> files;
    QStringList cppStrings;
    QStringList all;
    collect(root, all);
    QList<QPair<QString, QString>> modules; // folder, uri
    QStringList sources;
    for (const QString &path : std::as_const(all)) {
        const QString relative = base.relativeFilePath(path);
        const QString fileName = QFileInfo(path).fileName();
        if (fileName == QLatin1String("CMakeLists.txt")) {
            const auto m = module.match(readText(path));
            if (m.hasMatch())
                modules.append({QFileInfo(relative).path(), m.captured(1)});
        } else if (fileName.endsWith(QLatin1String(".cpp")) || fileName.endsWith(QLatin1String(".h"))) {
            sources << path;
        }
    }
    for (const QString &path : std::as_const(sources))
        cppStrings << lex(readText(path)).strings;

    QHash<QString, QSet<QString>> namesOf; // uri -> its component names
    for (const auto &[folder, uri] : std::as_const(modules)) {
        // Looks in the module's own folder only; .qml files in its subfolders are not taken as its
        // components.
        const QDir dir(base.filePath(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name)) {
            QmlFile file;
            // Chops off ".qml". A module at the source root has the folder ".", which is kept out
            // of the reported path.
            file.component = Component{uri, name.chopped(4),
                                       folder == QLatin1String(".") ? name : folder + QLatin1Char('/') + name};
            const Lexed lexed = lex(readText(dir.filePath(name)));
            auto imports = import.globalMatch(lexed.code);
            // Imports are read from the code with their strings blanked: module names have none.
            while (imports.hasNext()) {
                const auto m = imports.next();
                if (m.captured(2).isEmpty())
                    file.imports << m.captured(1);
                else
                    file.named.insert(m.captured(2), m.captured(1));
            }
            auto found = declaration.globalMatch(lexed.code);
            while (found.hasNext())
                file.declared << found.next().captured(1);
            file.fileNames = namedFiles(lexed.strings);
            namesOf[uri].insert(file.component.name);
            files.append(file);
        }
    }

    QSet<QString> reached; // "<uri>/<name>"
    // A component that names itself does not count as reached. Any other file's mention does,
    // whether or not that file is reached: two views that name only each other both count.
    const auto reach = [&](const QString &uri, const QString &name, const Component &from) {
        if (!(uri == from.uri && name == from.name))
            reached.insert(uri + QLatin1Char('/') + name);
    };
    for (const QmlFile &file : std::as_const(files)) {
        const Component &self = file.component;
        for (const QString &name : file.declared) {
            if (name.contains(QLatin1Char('.'))) {
                // An unknown qualifier gives an empty uri, which has no names, so types of other
                // libraries drop out here.
                const QString uri = file.named.value(name.section(QLatin1Char('.'), 0, 0));
                const QString type = name.section(QLatin1Char('.'), 1);
                if (namesOf.value(uri).contains(type))
                    reach(uri, type, self);
                continue;
            }
            // The file's own module first, then every imported module that has the name.
            if (namesOf.value(self.uri).contains(name)) {
                reach(self.uri, name, self);
                continue;
            }
            // When several imported modules have the name, it is marked in each of them rather
            // than one being chosen.
            for (const QString &uri : file.imports)
                if (namesOf.value(uri).contains(name))
                    reach(uri, name, self);
        }
        for (const QString &named : file.fileNames) {
            const QString uri = named.section(QLatin1Char('/'), 0, 0);
            // A bare file name is taken to be in the naming file's own module. Keys that match no
            // component do no harm, as the set is only asked about known files.
            reach(uri.isEmpty() ? self.uri : uri, named.section(QLatin1Char('/'), 1), self);
        }
    }
    // Its empty uri and name match no component, so the check for self-mention never holds for
    // C++.
    const Component none;
    for (const QString &named : namedFiles(cppStrings)) {
        const QString uri = named.section(QLatin1Char('/'), 0, 0);
        // A bare name in C++ has no module to be resolved in, so it reaches nothing.
        if (!uri.isEmpty())
            reach(uri, named.section(QLatin1Char('/'), 1), none);
    }

    Report report;
    QSet<QString> known;
    for (const QmlFile &file : std::as_const(files))
        known.insert(file.component.uri + QLatin1Char('/') + file.component.name);
    // An unknown root is reported and still inserted, which changes nothing else since no file has
    // its key.
    for (const QString &rootName : roots) {
        if (!known.contains(rootName))
            report.unknownRoots << rootName;
        reached.insert(rootName);
    }
    for (const QmlFile &file : std::as_const(files))
        if (!reached.contains(file.component.uri + QLatin1Char('/') + file.component.name))
            report.unreached << file.component;
    return report;
}

} // namespace QmlReachability
