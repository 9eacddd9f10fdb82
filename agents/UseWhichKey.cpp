/*
 * Lists the library's keys for one provider and reports the picked row as a signal; it changes no
 * key itself. The list is read from the library on each call, and the library's two signals are
 * passed on as `changed` so that views read the rows again.
 */
#include "agents/UseWhichKey.h"

#include "agents/ApiKeyLibrary.h"

#include <QVariantMap>

UseWhichKey::UseWhichKey(ApiKeyLibrary *library, KeyProvider provider, QString serverName, QObject *parent)
    : QObject(parent), m_library(library), m_provider(std::move(provider)), m_serverName(std::move(serverName))
{
    if (library) {
        connect(library, &ApiKeyLibrary::keysChanged, this, &UseWhichKey::changed);
        connect(library, &ApiKeyLibrary::defaultsChanged, this, &UseWhichKey::changed);
    }
}

QList<ApiKey> UseWhichKey::keys() const
{
    // `m_library` is a QPointer and turns null when the library is destroyed; the list is then
    // empty.
    return m_library ? m_library->keysForEnv(m_provider.envName) : QList<ApiKey>();
}

QVariantList UseWhichKey::rowList() const
{
    const auto preferred = m_library ? m_library->defaultKey(m_provider.envName) : std::nullopt;
    QVariantList out;
    for (const auto &key : keys())
        out.append(QVariantMap{{QStringLiteral("label"), key.label},
                               {QStringLiteral("last4"), key.last4},
                               {QStringLiteral("isDefault"), preferred && preferred->fingerprint == key.fingerprint}});
    return out;
}

QString UseWhichKey::footer() const
{
    return tr("The key you choose goes to ") + m_serverName + tr(", for this chat.");
}

void UseWhichKey::use(int row)
{
    const auto list = keys();
    // Rows count in the order of `keys()`, as in `rowList`; an index outside the list emits
    // nothing.
    if (row >= 0 && row < list.size())
        Q_EMIT used(list.at(row));
}
