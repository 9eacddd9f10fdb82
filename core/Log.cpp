/*
 * Defines the logging categories, one per area, under the shared prefix "vantle.", so that a
 * filter rule such as "vantle.*=false" reaches them together.
 */
#include "core/Log.h"

Q_LOGGING_CATEGORY(lcStore, "vantle.store")
Q_LOGGING_CATEGORY(lcServers, "vantle.servers")
Q_LOGGING_CATEGORY(lcKeys, "vantle.keys")
Q_LOGGING_CATEGORY(lcConnections, "vantle.connections")
Q_LOGGING_CATEGORY(lcDaemon, "vantle.daemon")
Q_LOGGING_CATEGORY(lcSsh, "vantle.ssh")
Q_LOGGING_CATEGORY(lcVault, "vantle.vault")
Q_LOGGING_CATEGORY(lcSync, "vantle.sync")
Q_LOGGING_CATEGORY(lcChat, "vantle.chat")
Q_LOGGING_CATEGORY(lcApp, "vantle.app")
Q_LOGGING_CATEGORY(lcUi, "vantle.ui")
