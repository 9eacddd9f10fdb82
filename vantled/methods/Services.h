#pragma once

// What the method families work with.

#include <cstdint>
#include <functional>
#include <string>

class AcpRuntime;
class BrowserBroker;
class ChatHub;
class ClientHub;
class CredentialStore;
class DeviceStore;
class EventLoop;
class MethodTable;
class LinkBook;
class OpeningStore;
class RelayCarrier;
class Scheduler;
class TerminalBook;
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
    // Kept beside the chats; set by the daemon before the methods are registered (a family whose
    // part is not set is left out).
    TerminalBook *terminals = nullptr;
    OpeningStore *openings = nullptr;
    LinkBook *links = nullptr;
    Scheduler *schedules = nullptr;
    BrowserBroker *browser = nullptr;
    // Carries linked chats' messages through the relay; its keys go in the hello.
    RelayCarrier *relay = nullptr;
    // Forgets what the daemon learnt of an agent while it was signed in (set by the agent methods).
    std::function<void(const std::string &agent)> forgetAgentSignIn;
    // Tests only: the next `turns` turns wait `ms` before they store their writes, and again
    // after they sent what they gave the clients.
    struct CommitStall {
        int64_t ms = 0;
        int64_t turns = 0;
        bool thisTurn = false;
    } commitStall;
};

namespace json {
class Value;
}

// The greeting's record.
json::Value helloRecord(const Services &services);
// Looks for bubblewrap again: Set Up may have installed it (or someone removed it) since the
// daemon started, and every client's greeting and later agent start should go by what is there now.
void refreshSandboxProgram(Services &services);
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
void registerTerminalMethods(MethodTable &table, Services &services);
void registerOpeningMethods(MethodTable &table, Services &services);
void registerLinkMethods(MethodTable &table, Services &services);
void registerScheduleMethods(MethodTable &table, Services &services);
void registerAgentMethods(MethodTable &table, Services &services);
void registerAgentPlanMethods(MethodTable &table, Services &services);
void registerBrowserMethods(MethodTable &table, Services &services);
// Every family of this daemon.
void registerAllMethods(MethodTable &table, Services &services);
