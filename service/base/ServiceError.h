#pragma once

// A request the service refuses: the HTTP status, a stable code clients match on, and a sentence
// for people. Never carries a secret.

#include <stdexcept>
#include <string>

namespace svc {

class ServiceError : public std::runtime_error {
public:
    ServiceError(int status, std::string code, const std::string &message)
        : std::runtime_error(message), m_status(status), m_code(std::move(code))
    {}
    int status() const { return m_status; }
    const std::string &code() const { return m_code; }

    static ServiceError badRequest(const std::string &message) { return {400, "bad_request", message}; }
    static ServiceError notFound(const std::string &message) { return {404, "not_found", message}; }

private:
    int m_status;
    std::string m_code;
};

} // namespace svc
