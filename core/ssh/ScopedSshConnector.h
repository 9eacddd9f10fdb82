#pragma once

// Installs an SSH connector for the lifetime of the object (tests).

class SshConnector;

class ScopedSshConnector {
public:
    explicit ScopedSshConnector(SshConnector &connector);
    ~ScopedSshConnector();
    ScopedSshConnector(const ScopedSshConnector &) = delete;
    ScopedSshConnector &operator=(const ScopedSshConnector &) = delete;

private:
    SshConnector *m_previous;
};
