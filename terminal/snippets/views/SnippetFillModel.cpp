/*
 * Holds a copy of one snippet and a map of values, and works out the fields, the preview and the
 * completeness check from those two whenever they are read. begin replaces both, setValue changes
 * one entry of the map, and confirm sends the whole map out through done. Nothing is written to
 * the library from here.
 */
#include "terminal/snippets/views/SnippetFillModel.h"

#include "terminal/snippets/SnippetLibrary.h"

SnippetFillModel::SnippetFillModel(QObject *parent) : SnippetViewModel(parent) {}

void SnippetFillModel::setSnippet(const QVariantMap &map)
{
    begin(snippetFrom(map));
}

void SnippetFillModel::begin(const Snippet &snippet)
{
    m_snippet = snippet;
    // Values of placeholders the command no longer has stay, and are handed on with the rest.
    m_values = library() ? library()->lastValues(snippet.id) : SnippetValues();
    Q_EMIT changed();
}

// Replaces the whole map with the remembered values. No signal is needed, since setApp emits
// changed right after this call.
void SnippetFillModel::appChanged()
{
    // The snippet may be handed over before the view finds the library.
    m_values = library() ? library()->lastValues(m_snippet.id) : SnippetValues();
}

QVariantList SnippetFillModel::fields() const
{
    QVariantList out;
    for (const auto &name : m_snippet.placeholders())
        out << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("value"), m_values.value(name)}};
    return out;
}

QString SnippetFillModel::confirmTitle() const
{
    return m_snippet.run ? tr("Run") : tr("Type");
}

bool SnippetFillModel::complete() const
{
    // A value of blanks alone counts as missing; a command without placeholders is complete at
    // once.
    for (const auto &name : m_snippet.placeholders())
        if (m_values.value(name).trimmed().isEmpty())
            return false;
    return true;
}

QVariantMap SnippetFillModel::values() const
{
    QVariantMap out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void SnippetFillModel::setValue(const QString &name, const QString &text)
{
    // A name not in the map also reads as empty, so contains is checked too: the first empty value
    // for a name is still stored.
    if (m_values.contains(name) && m_values.value(name) == text)
        return;
    m_values.insert(name, text);
    Q_EMIT changed();
}

void SnippetFillModel::confirm()
{
    Q_EMIT done(values());
}
