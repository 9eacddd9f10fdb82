#pragma once

// Port forwards over an SSH link.

#include "core/ssh/PortForward.h"
#include "core/ssh/SshTransport.h"

#include <QCoro/QCoroTask>

#include <memory>

class ServerForwards : public virtual SshTransport {
public:
    // A port forward over this link (each connection through it is a channel of its own). Fails
    // with CoreError::portTaken when a local port is taken, CoreError::failed when the server
    // refuses a remote port or a listener cannot be made, CoreError::notConnected when the link
    // has ended. Links that cannot forward fail with CoreError::failed.
    virtual QCoro::Task<std::shared_ptr<PortForward>> openForward(ForwardSetup setup);
};
