/*
 * Gives each key library test its own folder, vault and defaults, so that nothing carries over to
 * the next. A test calls seed(), which writes the JSON file, stores the held private halves and
 * then opens the library, or it writes the file itself and calls open(). The library's callbacks
 * fill lists in the fixture, while stored(), fileBytes() and saved() look at the disk and not at
 * the library's memory.
 */
#pragma once

// A key library on a temporary file, an in-memory vault, private defaults and the manual clock.

#include "Printers.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/keys/SshKeyVault.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "servers/SshKeyLibrary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The names of the keys, in order.
inline QStringList names(const QList<ManagedKey> &keys)
{
    QStringList out;
    for (const auto &k : keys)
        out.append(k.name);
    return out;
}

class KeyLibraryTest : public ::testing::Test {
protected:
    // The shared defaults point at a member of this fixture. TearDown runs before the members are
    // destroyed, so clearing the pointer there keeps it from dangling.
    void SetUp() override { Defaults::setShared(&defaults); }
    void TearDown() override { Defaults::setShared(nullptr); }

    // A library on `url` with its callbacks recording into `changes` and `methodChanges`.
    std::unique_ptr<SshKeyLibrary> open()
    {
        auto library = std::make_unique<SshKeyLibrary>(url);
        // The callbacks are set after construction, so changes made by the constructor would not
        // be recorded. They capture the fixture, which therefore has to outlive the library.
        library->onChange = [this](const SshKeyChange &change) { changes.append(change); };
        library->onLoginMethodChange = [this](const QUuid &id) { methodChanges.append(id); };
        library->thisDeviceID = [this] { return thisDevice; };
        return library;
    }

    // Writes the file and puts the held keys' private halves into the vault.
    std::unique_ptr<SshKeyLibrary> seed(const QList<ManagedKey> &keys, const QList<QString> &heldFingerprints,
                                        const ServerAccessMap &access = {}, const LoginMethodMap &methods = {})
    {
        QJsonObject stored;
        json::putList(stored, "keys", keys);
        QJsonObject accessObject;
        for (auto it = access.begin(); it != access.end(); ++it)
            accessObject.insert(uuidText(it.key()), it.value().toJson());
        // Written even when empty, because the library treats a file without "access" as
        // unreadable.
        stored.insert("access", accessObject);
        QJsonObject methodObject;
        for (auto it = methods.begin(); it != methods.end(); ++it)
            methodObject.insert(uuidText(it.key()), it.value().toJson());
        stored.insert("loginMethods", methodObject);
        writeFile(json::compact(stored));
        // This has to come before open(), since the library looks into the vault when it is
        // created. A key missing from heldFingerprints has a record in the file but no private
        // half here.
        for (const auto &fingerprint : heldFingerprints)
            SshKeyVault::storeSoftware(QStringLiteral("private text"), fingerprint);
        return open();
    }

    // ASSERT_TRUE needs a function that returns void. If it fails, it ends this function but not
    // the test that called it.
    void writeFile(const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(url).absolutePath());
        QFile file(url);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QByteArray fileBytes() const
    {
        QFile file(url);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject stored() const { return json::parse(fileBytes()).toObject(); }
    // Removes the file so that a test can see whether an operation saved.
    void forgetFile() { QFile::remove(url); }
    bool saved() const { return QFile::exists(url); }

    // The fingerprint comes from the name, so key("a") called twice gives two records of one key,
    // "SHA256:a". The public line is not a real key line, so such a record can't be used where the
    // line is checked.
    static ManagedKey key(const QString &name, ManagedKey::Kind kind = ManagedKey::Kind::generated, QStringList privateOn = {},
                          double createdAt = 0, bool enclave = false)
    {
        ManagedKey k;
        k.fingerprint = QStringLiteral("SHA256:") + name;
        k.name = name;
        k.publicLine = QStringLiteral("ssh-ed25519 AAAA ") + name;
        k.algorithm = QStringLiteral("ssh-ed25519");
        k.kind = kind;
        k.privateOn = std::move(privateOn);
        k.createdAt = Date::fromReference(createdAt);
        k.enclave = enclave;
        return k;
    }

    ScopedManualClock clock;
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    // Has to be declared before defaults and url, whose initialisers call dir.filePath().
    QTemporaryDir dir{testing_support::home() + QStringLiteral("/keys-XXXXXX")};
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    QString url = dir.filePath(QStringLiteral("Vantle/ssh-keys.json"));
    std::optional<QString> thisDevice = QStringLiteral("MAC");
    QList<SshKeyChange> changes;
    QList<QUuid> methodChanges;
};
