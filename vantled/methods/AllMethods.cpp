#include "vantled/methods/Services.h"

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
    registerAgentPlanMethods(table, services);
    if (services.terminals)
        registerTerminalMethods(table, services);
    if (services.openings)
        registerOpeningMethods(table, services);
    if (services.links)
        registerLinkMethods(table, services);
    if (services.schedules)
        registerScheduleMethods(table, services);
    if (services.browser)
        registerBrowserMethods(table, services);
}
