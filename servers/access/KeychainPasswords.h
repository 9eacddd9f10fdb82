#pragma once

// The saved passwords in the desktop keyring, through the core layer's password vault (the name is
// the Mac's: its keychain is what the Secret Service keyring is here).

#include "servers/access/PasswordShelf.h"

class KeychainPasswords final : public PasswordShelf {
public:
    std::optional<QByteArray> read(const QString &serverID) override;
    void store(const QByteArray &data, const QString &serverID) override;
    void remove(const QString &serverID) override;
    QStringList serverIDs() override;
};
