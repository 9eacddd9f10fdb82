#pragma once

// This device's SSH key kept in a file rather than in the keyring, by the person's choice on a
// desktop where no keyring answers: the private key as a PEM file that only its owner may read
// (mode 0600) in a folder only they may enter (0700), with its public line beside it, the way SSH
// keeps its own keys in ~/.ssh. Nothing else of the app is ever kept in a plain file.

#include "core/keys/HardwareSigner.h"

#include <QString>

#include <memory>

class DeviceKeyFile {
public:
    // "<data folder>/keys/id_ecdsa"; the public line is in the same path + ".pub".
    static QString path();
    // Whether a key file is there (the person chose it once).
    static bool exists();
    // The key in the file. Throws SignerError when it can't be read or is no P-256 key, or when
    // others may read it.
    static std::shared_ptr<SecureEnclaveSigner> load();
    // Writes the key and its public line, replacing what was there. Throws SignerError.
    static void save(const SecureEnclaveSigner &signer, const QString &publicLine);
    // Makes a new device key and keeps it here, without the vault; DeviceKey::loadOrCreate reads it
    // from now on. Throws SignerError.
    static DeviceKey createDeviceKey(const QString &deviceName);
};
