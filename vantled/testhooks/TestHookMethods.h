#pragma once

// Methods for tests only, added when the daemon runs with --test-hooks (never in a service): they
// write events into chats, play the echo runtime's turns, ask approvals and questions, and read
// what the daemon holds.

class EchoRuntime;
class MethodTable;
struct Services;

void registerTestHookMethods(MethodTable &table, Services &services, EchoRuntime &runtime);
