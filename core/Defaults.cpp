/*
 * Loads a JSON object into memory once, answers reads from that copy and writes the whole object
 * back after a change. Setters meet in setValue or remove, which change the map, save, then emit
 * changed, so a listener already reads the new state. A failed save neither undoes the change nor
 * holds back the signal; it ends up in the save problem text. A file that exists but can't be read
 * or parsed sets a flag that makes save move it aside before writing.
 */
#include "core/Defaults.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/StoreFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <memory>

namespace {
// What shared() returns. It may point to an object set from outside, while g_owned holds only the
// one built here.
Defaults *g_shared = nullptr;
std::unique_ptr<Defaults> g_owned;
} // namespace

Defaults::Defaults(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    const StoreFile file = StoreFile::read(m_path);
    // No file is not a failure: the flag stays unset, and the first save creates the file.
    if (file.isMissing())
        return;
    if (file.state() == StoreFile::State::read) {
        QJsonParseError error;
        const auto doc = QJsonDocument::fromJson(file.bytes(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
    }
    m_unreadable = true;
    qCWarning(lcApp, "The settings file could not be read; starting with defaults");
}

Defaults &Defaults::shared()
{
    if (!g_shared) {
        g_owned = std::make_unique<Defaults>(AppPaths::config() + QStringLiteral("/defaults.json"));
        g_shared = g_owned.get();
    }
    return *g_shared;
}

void Defaults::setShared(Defaults *defaults)
{
    g_shared = defaults;
    // Null drops the owned instance too, so the next shared() reads the file again; a replacement
    // leaves the owned one alive.
    if (!defaults)
        g_owned.reset();
}

void Defaults::setValue(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    // An equal value neither writes nor signals, so a listener that sets the same value again
    // doesn't loop.
    if (m_values.value(key) == value && m_values.contains(key))
        return;
    m_values.insert(key, value);
    save();
    Q_EMIT changed(key);
}

void Defaults::remove(const QString &key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
    Q_EMIT changed(key);
}

void Defaults::setData(const QString &key, const QByteArray &value)
{
    setValue(key, QString::fromLatin1(value.toBase64()));
}

std::optional<bool> Defaults::boolValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> Defaults::doubleValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> Defaults::integerValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON has one number type, so whole numbers are picked out here: 3.0 gives 3, while 3.5 gives
    // nothing rather than a rounded value.
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    return v.toInteger();
}

std::optional<QString> Defaults::stringValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> Defaults::dataValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    // Damaged text gives nothing instead of partly decoded bytes. "SGk=" gives the two bytes of
    // "Hi".
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QJsonArray> Defaults::arrayValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

std::optional<QJsonObject> Defaults::objectValue(const QString &key) const
{
    const auto v = m_values.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

void Defaults::save()
{
    if (m_unreadable) {
        // Never write over settings that could not be read: they stay beside the new file.
        if (!StoreFile::keepAside(m_path)) {
            setSaveProblem(tr("The settings file %1 couldn't be read or moved aside, so settings aren't being saved.")
                               .arg(QFileInfo(m_path).fileName()));
            return;
        }
        // Cleared only after the move succeeded; until then each save tries the move again.
        m_unreadable = false;
    }
    try {
        writeFileAtomically(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Compact));
        setSaveProblem({});
    } catch (const std::exception &e) {
        setSaveProblem(tr("Couldn't save the settings: %1").arg(errorText(e)));
    }
}

void Defaults::setSaveProblem(const QString &problem)
{
    // The same failure repeated on later changes is logged and signalled once.
    if (problem == m_saveProblem)
        return;
    m_saveProblem = problem;
    // The text names the file and the reason, never a setting's value.
    if (!problem.isEmpty())
        qCWarning(lcApp, "%s", qPrintable(problem));
    Q_EMIT saveProblemChanged();
}
