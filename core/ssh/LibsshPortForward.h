#pragma once

// A forward running on a libssh session: the main thread's handle on its shared state.

#include "core/ssh/ForwardTraffic.h"
#include "core/ssh/PortForward.h"

#include <memory>

class SshIo;

class LibsshPortForward final : public PortForward {
public:
    LibsshPortForward(std::weak_ptr<SshIo> io, std::shared_ptr<ForwardTraffic> traffic);
    // Asks the session to end the forward; does not wait.
    ~LibsshPortForward() override;

    ForwardStatus status() const override;
    QCoro::Task<ForwardStatus> nextStatus(qint64 after) override;
    QCoro::Task<void> stop() override;

private:
    void requestStop();

    std::weak_ptr<SshIo> m_io;
    std::shared_ptr<ForwardTraffic> m_traffic;
};
