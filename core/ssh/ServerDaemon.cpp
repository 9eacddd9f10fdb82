/*
 * Default start that launches nothing: the derived link's findDaemon() decides the result.
 */
#include "core/ssh/ServerDaemon.h"

QCoro::Task<std::optional<QString>> ServerDaemon::startDaemon()
{
    co_return co_await findDaemon();
}
