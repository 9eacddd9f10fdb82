#pragma once

// The commands offered on files (their kinds, symbols and words, and what running one does), a
// list of them as the views show it, and the fitting of an action bar: how many buttons get a
// label and how many a place of their own for the width the bar has.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

enum class FileAction {
    open,
    download,
    showInFinder,
    showInFiles,
    share,
    copy,
    copyPath,
    saveCopy,
    copyTo,
    moveTo,
    rename,
    getInfo,
    remove,
    newFolder,
    openInPreview,
    refresh,
    openBeside
};

// "open", "download", … ("delete" for remove): a command's identity.
QString fileActionText(FileAction action);
std::optional<FileAction> fileActionFromText(const QString &text);
QString fileActionSymbol(FileAction action);

struct FileCommand {
    FileAction action = FileAction::open;
    QString title;
    bool disabled = false;
    std::optional<QString> help;
    std::function<void()> run;

    // {action, title, disabled, help (the title when none), symbol, destructive}.
    QVariantMap toVariant() const;
};

// The bar's choice: how many buttons show their title, and how many commands have a button.
struct FileBarVariant {
    int labelled = 4;
    int shown = 4;
    bool operator==(const FileBarVariant &) const = default;
};

namespace file_action_bar {
inline constexpr double spacing = 12;
// The candidates, most generous first: at most four buttons, labels dropped from the end first.
QList<FileBarVariant> variants(int count);
// The first candidate whose width fits (half a point of slack); the last one when none does. With
// a width unmeasured (fewer widths than commands), the first candidate.
FileBarVariant fit(const QList<double> &widths, int count, double iconWidth, double width);
} // namespace file_action_bar

// A list of commands for QML: the rows to draw and running one by its identity. The owner sets
// the list again whenever what it offers changes.
class FileCommandList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the files view")
    Q_PROPERTY(QVariantList commands READ commands NOTIFY commandsChanged)
    Q_PROPERTY(int count READ count NOTIFY commandsChanged)

public:
    using QObject::QObject;

    const QList<FileCommand> &list() const { return m_list; }
    void setList(QList<FileCommand> list);
    QVariantList commands() const;
    int count() const { return int(m_list.size()); }
    QStringList titles() const;
    const FileCommand *command(FileAction action) const;

    // Runs the command of that identity unless it is missing or disabled.
    Q_INVOKABLE void run(const QString &action) const;
    // The bar's variant for measured label widths (in command order), the icon-only width and
    // the room: {labelled, shown}.
    Q_INVOKABLE QVariantMap fit(const QVariantList &widths, double iconWidth, double width) const;

Q_SIGNALS:
    void commandsChanged();

private:
    QList<FileCommand> m_list;
};
