/*
 * Turns notifications into JSON lines for the channel and runs a client's close hooks once when
 * its link ends.
 */
#include "vantled/protocol/Client.h"

#include "common/Json.h"

#include <algorithm>

Client::Client(EventLoop &loop, int fd, uint64_t number, LineChannel::Handlers handlers, size_t dropAbove)
    : m_number(number), m_channel(loop, fd, std::move(handlers), maxLine)
{
    m_channel.setOutputLimits(readingPausedAbove, dropAbove);
}

Client::~Client() = default;

void Client::setGreeted(std::string name, std::vector<std::string> features)
{
    m_greeted = true;
    m_name = std::move(name);
    m_features = std::move(features);
}

bool Client::hasFeature(std::string_view feature) const
{
    return std::find(m_features.begin(), m_features.end(), feature) != m_features.end();
}

void Client::setWatching(const std::string &list, bool on)
{
    if (on)
        m_watching.insert(list);
    else
        m_watching.erase(list);
}

void Client::notify(std::string_view method, const json::Value &params)
{
    std::string text;
    json::writeTo(text, params);
    notifyText(method, text);
}

void Client::notifyText(std::string_view method, std::string_view paramsJson)
{
    std::string head = R"({"jsonrpc":"2.0","method":)";
    json::writeString(head, method);
    head += R"(,"params":)";
    // In pieces: large params (a terminal's output) are copied once, into the channel.
    m_channel.write(head);
    m_channel.write(paramsJson);
    m_channel.write("}\n");
}

void Client::drop()
{
    m_channel.close();
    // If closing the channel already ran the hooks through its closed handler, this call finds an
    // empty list and does nothing.
    closed();
}

void Client::closed()
{
    std::vector<std::function<void()>> hooks;
    // Taken out of the member before running, so no hook runs twice, and one added by a running
    // hook cannot upset the loop; it waits in the member for another closed().
    hooks.swap(m_onClose);
    for (auto &hook : hooks)
        hook();
}
