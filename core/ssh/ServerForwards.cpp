/*
 * Default for links that can't forward: the setup is ignored and the task fails.
 */
#include "core/ssh/ServerForwards.h"

#include "core/Errors.h"

#include <QCoreApplication>

QCoro::Task<std::shared_ptr<PortForward>> ServerForwards::openForward(ForwardSetup)
{
    throw CoreError::failed(QCoreApplication::translate("PortForward", "This connection can't forward ports."));
    // Never reached; it makes this a coroutine, so the throw is delivered through the task.
    co_return std::shared_ptr<PortForward>();
}
