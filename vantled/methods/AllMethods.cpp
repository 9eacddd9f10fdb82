#include "methods/Services.h"

void registerAllMethods(MethodTable &table, Services &services)
{
    registerSessionListMethods(table, services);
    registerSessionMethods(table, services);
    registerSessionSettingMethods(table, services);
    registerPromptMethods(table, services);
    registerAskMethods(table, services);
    registerDeviceMethods(table, services);
    registerCredentialMethods(table, services);
    registerServerSettingMethods(table, services);
    registerUpdateMethods(table, services);
    registerUsageMethods(table, services);
    registerAgentListMethods(table, services);
    registerAgentMethods(table, services);
}
