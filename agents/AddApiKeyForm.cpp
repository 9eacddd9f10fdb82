/*
 * Holds the state of the add-key form and keeps name and default choice in step with the provider.
 * The provider is never stored as such: it is resolved from the value and the pick on each read,
 * and m_followed remembers the last one acted on. When a new value or pick resolves to another
 * provider, follow() refreshes the dependent fields before changed is emitted.
 */
#include "agents/AddApiKeyForm.h"

#include "agents/ApiKeyLibrary.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QVariantMap>

AddApiKeyForm::AddApiKeyForm(ApiKeyLibrary *library, std::optional<KeyProvider> preset, QObject *parent)
    : QObject(parent), m_library(library), m_picked(std::move(preset))
{
    if (m_picked)
        m_label = automaticName(*m_picked);
    // Must be set before follow(), which reads the provider from here.
    m_followed = resolved().provider;
    follow();
}

QString AddApiKeyForm::automaticName(const KeyProvider &provider)
{
    return provider.name + QCoreApplication::translate("AddApiKeyForm", " key");
}

void AddApiKeyForm::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    // Typing on within the same provider skips follow(), so a default choice made by hand
    // survives.
    if (resolved().provider != m_followed) {
        m_followed = resolved().provider;
        follow();
    }
    Q_EMIT changed();
}

void AddApiKeyForm::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT changed();
}

void AddApiKeyForm::setMakeDefault(bool value)
{
    if (m_makeDefault == value)
        return;
    m_makeDefault = value;
    Q_EMIT changed();
}

void AddApiKeyForm::pick(int index)
{
    const auto &known = KeyProvider::known();
    if (index < 0 || index >= known.size())
        return;
    m_picked = KeyProvider::forEnv(known.at(index).envName);
    // The resolved provider decides, not the pick alone, so a pick that leaves it unchanged resets
    // nothing.
    if (resolved().provider != m_followed) {
        m_followed = resolved().provider;
        follow();
    }
    Q_EMIT changed();
}

void AddApiKeyForm::follow()
{
    const KeyProvider provider = m_followed;
    // Replaces any earlier choice: on when the provider has no default key yet, off when it has
    // one.
    m_makeDefault = !(m_library && m_library->defaultKey(provider.envName));
    const auto &known = KeyProvider::known();
    // A name counts as automatic when it is empty or matches any known provider's automatic name.
    // For a provider called "Acme", "Acme key" is replaced on a switch, while "Work" stays.
    const bool automatic = m_label.isEmpty()
        || std::any_of(known.begin(), known.end(), [&](const KeyProvider &p) { return m_label == automaticName(p); });
    if (automatic)
        m_label = automaticName(provider);
}

int AddApiKeyForm::providerIndex() const
{
    const auto &known = KeyProvider::known();
    const QString envName = resolved().provider.envName;
    for (int i = 0; i < known.size(); ++i)
        if (known.at(i).envName == envName)
            return i;
    // The resolved provider is not among the known ones, so no picker entry matches.
    return -1;
}

QVariantList AddApiKeyForm::providerList() const
{
    QVariantList out;
    for (const auto &p : KeyProvider::known())
        out.append(QVariantMap{{QStringLiteral("envName"), p.envName}, {QStringLiteral("name"), p.name}});
    return out;
}

QString AddApiKeyForm::pickerTitle() const
{
    return resolved().unrecognised ? tr("Which provider is this key for?") : tr("Provider");
}

QString AddApiKeyForm::namePrompt() const
{
    return tr("Personal ") + resolved().provider.name;
}

bool AddApiKeyForm::add()
{
    if (!canAdd() || !m_library)
        return false;
    QString name = m_label;
    // Spaces and tabs only: a name is one line.
    qsizetype start = 0, end = name.size();
    // A name of blanks only ends up empty here and gets the automatic name below; "\tWork "
    // becomes "Work".
    while (start < end && (name.at(start) == u' ' || name.at(start) == u'\t'))
        ++start;
    while (end > start && (name.at(end - 1) == u' ' || name.at(end - 1) == u'\t'))
        --end;
    name = name.mid(start, end - start);
    const KeyProvider provider = resolved().provider;
    if (name.isEmpty())
        name = automaticName(provider);
    // A failure keeps the value, name and choices, so the person can try again.
    try {
        const ApiKey key = m_library->add(m_value, name, provider.envName, m_makeDefault);
        Q_EMIT added(key);
        Q_EMIT finished();
        return true;
    } catch (const std::exception &error) {
        m_problem = errorText(error);
        Q_EMIT changed();
        return false;
    }
}
