/*
 * Builds the error's text from the relay's name; the base class reads the name before the member
 * moves from it.
 */
#include "app/model/RelayNeedsAttention.h"

#include <QCoreApplication>

RelayNeedsAttention::RelayNeedsAttention(QString name)
    : UserError(name
                + QCoreApplication::translate("RelayNeedsAttention",
                                              ", the relay this server is reached through, isn't connected. Check it first.")),
      m_name(std::move(name))
{}
