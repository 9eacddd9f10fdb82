/*
 * Default for links that can't feed a command's input: the task always fails.
 */
#include "core/ssh/ServerCommands.h"

#include "core/Errors.h"

#include <QCoreApplication>

QCoro::Task<CommandResult> ServerCommands::runWithInput(QString, QByteArray)
{
    throw CoreError::failed(QCoreApplication::translate("SshSession", "This connection can't run commands with input."));
    // Never reached, but it makes this a coroutine, so the error surfaces when the task is
    // awaited.
    co_return CommandResult();
}
