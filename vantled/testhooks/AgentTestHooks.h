#pragma once

// Test methods of the agent runtime (with --test-hooks only): add a test agent (a program of the
// test's own, such as the scripted ACP agent), shorten its waits, and read a chat's agent process.

#include <string>
#include <vector>

class AcpRuntime;
class MethodTable;
struct Services;

void registerAgentTestHooks(MethodTable &table, Services &services, AcpRuntime &runtime);
// "ID=PROGRAM [ARGUMENT...]" of --test-agent, words split at spaces; false when it is not one.
bool addTestAgentLine(AcpRuntime &runtime, const std::string &line);
