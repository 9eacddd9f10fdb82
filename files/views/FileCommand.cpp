/*
 * Keeps one table of action identities and symbols, turns commands into maps for QML, runs them by
 * identity, and picks how an action bar shrinks to its room. QML gets the identity text from
 * `toVariant` and hands it back to `run`, which finds the command in the current list. For the
 * bar, `FileCommandList::fit` gathers the measured widths and `file_action_bar::fit` tries the
 * candidates of `variants` in order.
 */
#include "files/views/FileCommand.h"

#include <array>

namespace {
struct FileActionLook {
    FileAction action;
    const char *text;
    const char *symbol;
};

// `lookOfAction` indexes this table by the enum's value, so the rows must stay in the order of
// `FileAction`; a new action needs its row at the same position and a larger array size.
constexpr std::array<FileActionLook, 17> fileActionLooks{{
    {FileAction::open, "open", "arrow.up.forward.app"},
    {FileAction::download, "download", "arrow.down.circle"},
    {FileAction::showInFinder, "showInFinder", "finder"},
    {FileAction::showInFiles, "showInFiles", "folder"},
    {FileAction::share, "share", "square.and.arrow.up"},
    {FileAction::copy, "copy", "doc.on.doc"},
    {FileAction::copyPath, "copyPath", "doc.on.clipboard"},
    {FileAction::saveCopy, "saveCopy", "square.and.arrow.down"},
    {FileAction::copyTo, "copyTo", "square.on.square"},
    {FileAction::moveTo, "moveTo", "arrow.right.square"},
    {FileAction::rename, "rename", "pencil"},
    {FileAction::getInfo, "getInfo", "info.circle"},
    {FileAction::remove, "delete", "trash"},
    {FileAction::newFolder, "newFolder", "folder.badge.plus"},
    {FileAction::openInPreview, "openInPreview", "eye"},
    {FileAction::refresh, "refresh", "arrow.clockwise"},
    {FileAction::openBeside, "openBeside", "rectangle.righthalf.inset.filled"},
}};

const FileActionLook &lookOfAction(FileAction action)
{
    return fileActionLooks[size_t(action)];
}
} // namespace

QString fileActionText(FileAction action)
{
    return QString::fromLatin1(lookOfAction(action).text);
}

std::optional<FileAction> fileActionFromText(const QString &text)
{
    for (const FileActionLook &look : fileActionLooks)
        if (text == QLatin1String(look.text))
            return look.action;
    return std::nullopt;
}

QString fileActionSymbol(FileAction action)
{
    return QString::fromLatin1(lookOfAction(action).symbol);
}

QVariantMap FileCommand::toVariant() const
{
    return {{QStringLiteral("action"), fileActionText(action)},
            {QStringLiteral("title"), title},
            {QStringLiteral("disabled"), disabled},
            {QStringLiteral("help"), help.value_or(title)},
            {QStringLiteral("symbol"), fileActionSymbol(action)},
            {QStringLiteral("destructive"), action == FileAction::remove}};
}

QList<FileBarVariant> file_action_bar::variants(int count)
{
    QList<FileBarVariant> out;
    if (count <= 0)
        return out;
    // With 6 commands m is 4 and the candidates run {4,4} {3,4} {2,4} {1,4} {1,3} {1,2} {1,1}
    // {0,1} {0,0}: labels go first, then buttons, and the last label only when a single button is
    // left.
    const int m = std::min(count, 4);
    for (int labelled = m; labelled >= 1; --labelled)
        out.append({labelled, m});
    for (int shown = m - 1; shown >= 1; --shown)
        out.append({1, shown});
    out.append({0, 1});
    out.append({0, 0});
    return out;
}

FileBarVariant file_action_bar::fit(const QList<double> &widths, int count, double iconWidth, double width)
{
    const QList<FileBarVariant> candidates = variants(count);
    if (candidates.isEmpty())
        return {0, 0};
    // This also keeps `widths[i]` in range below, since no candidate labels more than `count`
    // buttons.
    if (widths.size() < count)
        return candidates.first();
    for (const FileBarVariant &candidate : candidates) {
        // Commands left without a button need one more place, as wide as an icon, to reach them.
        const bool more = candidate.shown < count;
        double needed = 0;
        for (int i = 0; i < candidate.labelled; ++i)
            needed += widths[i];
        // For 6 commands, candidate {2,4}, label widths 80 and 70 and icons of 30: 150 + 2 * 30 +
        // 30 is 240, and 4 gaps of 12 bring it to 288.
        needed += (candidate.shown - candidate.labelled) * iconWidth + (more ? iconWidth : 0);
        const int gaps = std::max(0, candidate.shown + (more ? 1 : 0) - 1);
        needed += spacing * gaps;
        if (needed <= width + 0.5)
            return candidate;
    }
    return candidates.last();
}

void FileCommandList::setList(QList<FileCommand> list)
{
    m_list = std::move(list);
    Q_EMIT commandsChanged();
}

QVariantList FileCommandList::commands() const
{
    QVariantList out;
    for (const FileCommand &command : m_list)
        out.append(command.toVariant());
    return out;
}

QStringList FileCommandList::titles() const
{
    QStringList out;
    for (const FileCommand &command : m_list)
        out.append(command.title);
    return out;
}

// The pointer leads into `m_list`, so it must not be kept past the next `setList`.
const FileCommand *FileCommandList::command(FileAction action) const
{
    for (const FileCommand &command : m_list)
        if (command.action == action)
            return &command;
    return nullptr;
}

void FileCommandList::run(const QString &action) const
{
    const auto kind = fileActionFromText(action);
    if (!kind)
        return;
    const FileCommand *found = command(*kind);
    // Calling an empty std::function throws, so a command without a closure is passed over like a
    // disabled one.
    if (!found || found->disabled || !found->run)
        return;
    // The run may set a new list (and so free this one's closures): run a copy.
    const std::function<void()> run = found->run;
    run();
}

QVariantMap FileCommandList::fit(const QVariantList &widths, double iconWidth, double width) const
{
    QList<double> measured;
    for (const QVariant &value : widths) {
        // Stops at the first missing width instead of skipping it, which would shift later widths
        // onto the wrong commands; the short list then yields the first candidate.
        if (!value.isValid() || value.isNull())
            break;
        measured.append(value.toDouble());
    }
    const FileBarVariant variant = file_action_bar::fit(measured, count(), iconWidth, width);
    return {{QStringLiteral("labelled"), variant.labelled}, {QStringLiteral("shown"), variant.shown}};
}
