#include "core/ssh/SshSession.h"

#include <QCoreApplication>

namespace {
// Until the libssh layer lands every call fails plainly.
class UnavailableConnector final : public SshConnector {
    static CoreError unavailable()
    {
        return CoreError::ssh(QCoreApplication::translate("SshSession", "SSH is not available in this build."));
    }

public:
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString, quint16, QString, QString, QString,
                                                                 std::shared_ptr<SshSession>) override
    {
        throw unavailable();
        co_return std::shared_ptr<SshSession>();
    }
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString, quint16, QString, QString, QString,
                                                                   std::shared_ptr<SshSession>) override
    {
        throw unavailable();
        co_return std::shared_ptr<SshSession>();
    }
    QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString, quint16, QString, QString, QString,
                                                                    std::shared_ptr<HardwareSigner>, std::shared_ptr<SshSession>) override
    {
        throw unavailable();
        co_return std::shared_ptr<SshSession>();
    }
    QCoro::Task<LoginReport> logIn(QString, quint16, QString, QString, QList<LoginKey>, std::shared_ptr<HardwareSigner>,
                                   std::optional<QString>, std::shared_ptr<SshSession>, bool) override
    {
        throw unavailable();
        co_return LoginReport{};
    }
    QCoro::Task<LoginOptions> loginOptions(QString, quint16, QString, QString, QStringList, std::shared_ptr<SshSession>) override
    {
        throw unavailable();
        co_return LoginOptions{};
    }
    QCoro::Task<HostIdentity> fetchHostKey(QString, quint16, std::shared_ptr<SshSession>) override
    {
        throw unavailable();
        co_return HostIdentity{};
    }
};
} // namespace

SshConnector &libsshConnector()
{
    static UnavailableConnector connector;
    return connector;
}
