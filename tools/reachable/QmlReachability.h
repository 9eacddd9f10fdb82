#pragma once

// Finds the QML components of the app's modules that nothing of the app creates: no other QML file
// of the app declares one or names its file, and no C++ of the app (the shell and the loaders)
// names its file. Tests, screenshots, benchmarks and other tools do not count, so a view shown
// only there is reported. Components that the app makes by a name it builds at run time are
// roots and listed by the caller.

#include <QList>
#include <QString>
#include <QStringList>

namespace QmlReachability {

struct Component {
    QString uri;  // the module, as Vantle.Window
    QString name; // the file's name without ".qml"
    QString path; // relative to the source root
    bool operator==(const Component &) const = default;
};

struct Report {
    QList<Component> unreached;
    // Roots the caller named that are no component of any module.
    QStringList unknownRoots;
};

// Scans the source tree at `root`; `roots` are "<uri>/<name>" pairs, like "Vantle.Window/MainWindow".
Report scan(const QString &root, const QStringList &roots);

// The code of a QML or C++ file without its comments, and the texts of its string literals.
struct Lexed {
    QString code;        // comments and string literals blanked out
    QStringList strings; // the literals' contents, in order
};
Lexed lex(const QString &source);

} // namespace QmlReachability
