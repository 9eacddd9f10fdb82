#include "agents/ApiKeysPage.h"

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeyLibrary.h"
#include "agents/KeyProviders.h"
#include "core/Errors.h"

#include <QVariantMap>

ApiKeysPage::ApiKeysPage(ApiKeyLibrary *library, QObject *parent) : QObject(parent), m_library(library)
{
    if (!m_library)
        return;
    connect(m_library, &ApiKeyLibrary::keysChanged, this, &ApiKeysPage::changed);
    connect(m_library, &ApiKeyLibrary::defaultsChanged, this, &ApiKeysPage::changed);
}

QString ApiKeysPage::masked(const ApiKey &key)
{
    return QStringLiteral("\u2022\u2022\u2022\u2022 ") + key.last4;
}

QVariantList ApiKeysPage::sections() const
{
    QVariantList out;
    if (!m_library)
        return out;
    const auto &known = KeyProvider::known();
    for (const KeyProvider &provider : known) {
        const QList<ApiKey> keys = m_library->keysForEnv(provider.envName);
        if (keys.isEmpty())
            continue;
        QVariantList rows;
        for (const ApiKey &key : keys) {
            const bool isDefault = m_library->defaults().value(key.envName) == key.fingerprint;
            QVariantList moves;
            for (const KeyProvider &other : known)
                if (other.envName != key.envName)
                    moves.append(QVariantMap{{QStringLiteral("envName"), other.envName}, {QStringLiteral("name"), other.name}});
            rows.append(QVariantMap{{QStringLiteral("fingerprint"), key.fingerprint},
                                    {QStringLiteral("label"), key.label},
                                    {QStringLiteral("masked"), masked(key)},
                                    {QStringLiteral("caption"), isDefault ? tr("Default") : QString()},
                                    {QStringLiteral("isDefault"), isDefault},
                                    {QStringLiteral("moves"), moves}});
        }
        out.append(QVariantMap{{QStringLiteral("title"), provider.name}, {QStringLiteral("rows"), rows}});
    }
    return out;
}

bool ApiKeysPage::empty() const
{
    return (!m_library || m_library->keys().isEmpty()) && !problem();
}

std::optional<QString> ApiKeysPage::problem() const
{
    if (m_problem)
        return m_problem;
    return m_library ? m_library->problem() : std::nullopt;
}

QString ApiKeysPage::removalTitle() const
{
    return tr("Remove ") + (m_removing ? m_removing->label : tr("this key")) + QStringLiteral("?");
}

std::optional<ApiKey> ApiKeysPage::keyOf(const QString &fingerprint) const
{
    return m_library ? m_library->key(fingerprint) : std::nullopt;
}

template <typename Action>
void ApiKeysPage::run(Action action)
{
    try {
        action(*m_library);
    } catch (const std::exception &error) {
        m_problem = errorText(error);
    }
    Q_EMIT changed();
}

void ApiKeysPage::makeDefault(const QString &fingerprint)
{
    if (const auto key = keyOf(fingerprint))
        run([&](ApiKeyLibrary &library) { library.makeDefault(*key); });
}

void ApiKeysPage::move(const QString &fingerprint, const QString &envName)
{
    if (const auto key = keyOf(fingerprint))
        run([&](ApiKeyLibrary &library) { library.move(*key, envName); });
}

void ApiKeysPage::askToRemove(const QString &fingerprint)
{
    m_removing = keyOf(fingerprint);
    Q_EMIT changed();
}

void ApiKeysPage::confirmRemoval()
{
    const std::optional<ApiKey> key = std::exchange(m_removing, std::nullopt);
    if (key && m_library)
        run([&](ApiKeyLibrary &library) { library.remove(*key); });
    else
        Q_EMIT changed();
}

void ApiKeysPage::cancelRemoval()
{
    m_removing.reset();
    Q_EMIT changed();
}

void ApiKeysPage::startAdding()
{
    if (m_adder)
        return;
    m_adder = new AddApiKeyForm(m_library, std::nullopt, this);
    connect(m_adder, &AddApiKeyForm::finished, this, &ApiKeysPage::adderDismissed);
    Q_EMIT adderChanged();
}

void ApiKeysPage::adderDismissed()
{
    if (!m_adder)
        return;
    m_adder->deleteLater();
    m_adder = nullptr;
    Q_EMIT adderChanged();
}
