/*
 * Loads the snippet list at construction and writes the whole list back as one compact JSON array.
 * When nothing can be read or decoded the list stays empty, and a failed save is logged without
 * undoing the change in memory.
 */
#include "terminal/SnippetLibrary.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

Snippet Snippet::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "snippet");
    return Snippet{json::required<QUuid>(o, "id"), o};
}

SnippetLibrary::SnippetLibrary(QString url, Defaults &defaults, QObject *parent)
    : QObject(parent), m_file(std::move(url)), m_defaults(defaults)
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        // A throw comes before the assignment, so m_snippets stays empty rather than half filled.
        m_snippets = json::readList<Snippet>(json::parse(*data), "snippets");
    } catch (const DecodeError &) {
        // All or nothing; the file is kept aside before it is replaced.
        m_file.markUnreadable();
    }
}

QString SnippetLibrary::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/snippets.json");
}

void SnippetLibrary::eraseAll()
{
    if (!m_snippets.isEmpty()) {
        m_snippets.clear();
        Q_EMIT snippetsChanged();
    }
    // Values can be left over with no snippet in memory, so this and the write run regardless.
    m_defaults.remove(QString::fromLatin1(valuesKey));
    write();
}

void SnippetLibrary::write()
{
    QJsonArray array;
    for (const auto &snippet : m_snippets)
        array.append(snippet.toJson());
    try {
        m_file.write(json::compact(array));
    } catch (const std::exception &error) {
        qCCritical(lcTerminal, "couldn't save the snippets: %s", qUtf8Printable(errorText(error)));
    }
}
