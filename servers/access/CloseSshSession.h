#pragma once

// Closing an SSH session that is no longer needed, without waiting for it.

#include <memory>

class SshSession;

// Closes the session in a task of its own on the main thread; the caller neither waits nor learns
// the outcome. Nothing happens for no session.
void closeSshSession(std::shared_ptr<SshSession> session);
