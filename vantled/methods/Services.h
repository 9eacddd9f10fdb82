#pragma once

// What the method families work with.

#include <string>

class AcpRuntime;
class ChatHub;
class ClientHub;
class CredentialStore;
class DeviceStore;
class EventLoop;
class MethodTable;
class Settings;
class UsageStore;
struct HostInfo;

struct Services {
    EventLoop &loop;
    ClientHub &clients;
    ChatHub &chats;
    Settings &settings;
    DeviceStore &devices;
    CredentialStore &credentials;
    UsageStore &usage;
    HostInfo &host;
    std::string version;
    AcpRuntime *agents = nullptr; // the agent runtime, when the daemon runs agents
};

namespace json {
class Value;
}

// The greeting's record.
json::Value helloRecord(const Services &services);
// The agent sandbox's state as the hello and "sandbox.set" report it.
json::Value sandboxStatus(const Services &services);

void registerSessionListMethods(MethodTable &table, Services &services);
void registerSessionMethods(MethodTable &table, Services &services);
void registerSessionSettingMethods(MethodTable &table, Services &services);
void registerPromptMethods(MethodTable &table, Services &services);
void registerAskMethods(MethodTable &table, Services &services);
void registerDeviceMethods(MethodTable &table, Services &services);
void registerCredentialMethods(MethodTable &table, Services &services);
void registerServerSettingMethods(MethodTable &table, Services &services);
void registerUpdateMethods(MethodTable &table, Services &services);
void registerUsageMethods(MethodTable &table, Services &services);
void registerAgentListMethods(MethodTable &table, Services &services);
void registerAgentMethods(MethodTable &table, Services &services);
// Every family of this daemon.
void registerAllMethods(MethodTable &table, Services &services);
