#pragma once

// The agent screens' model types that their views read, registered in Vantle.ChatActions: the
// connect card, the server page's Agents and Advanced sections and the custom provider sheet.

#include "chat/screens/ChatAgentToConnect.h"
#include "chat/screens/ConnectAgentCard.h"
#include "chat/screens/ServerAdvancedModel.h"
#include "chat/screens/ServerAgentsModel.h"

#include <QtQml/qqml.h>

struct ConnectAgentCardForeign {
    Q_GADGET
    QML_FOREIGN(ConnectAgentCard)
    QML_NAMED_ELEMENT(ConnectAgentCard)
    QML_UNCREATABLE("Made by the section or chat that shows it")
};

struct ServerAgentsModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerAgentsModel)
    QML_NAMED_ELEMENT(ServerAgentsModel)
};

struct ServerAdvancedModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerAdvancedModel)
    QML_NAMED_ELEMENT(ServerAdvancedModel)
};

struct CustomProviderFormForeign {
    Q_GADGET
    QML_FOREIGN(CustomProviderForm)
    QML_NAMED_ELEMENT(CustomProviderForm)
    QML_UNCREATABLE("Made by the Advanced section")
};

struct ChatAgentToConnectForeign {
    Q_GADGET
    QML_FOREIGN(ChatAgentToConnect)
    QML_NAMED_ELEMENT(ChatAgentToConnect)
};

struct ServerSectionModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerSectionModel)
    QML_ANONYMOUS
};
