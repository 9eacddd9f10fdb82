#pragma once

// The openings kept beside the chats (web pages, server documents and Files views), in the
// store: each chat's list (and the server's own, without a chat) in the order of their positions.
// Adding puts an opening last and removing leaves the others where they are; only a reorder
// renumbers a list.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Database;

struct Opening {
    std::string id;
    std::optional<std::string> sessionId;
    std::string kind; // "web", "document" or "files"
    std::optional<std::string> url;
    std::optional<std::string> path;
    std::optional<std::string> title;
    int64_t position = 0;

    json::Value toJson() const;
};

class OpeningStore {
public:
    explicit OpeningStore(Database &db);

    // Every opening, by chat and position.
    std::vector<Opening> all();
    // One chat's list (the server's own without a chat), by position.
    std::vector<Opening> listOf(const std::optional<std::string> &sessionId);
    std::optional<Opening> find(const std::string &id);

    // Gives the opening its id and the next position of its list.
    void add(Opening &opening);
    void update(const Opening &opening);
    void remove(const std::string &id);
    // Puts `ids` first, in that order, and the rest of the list after them as they were.
    void reorder(const std::optional<std::string> &sessionId, const std::vector<std::string> &ids);
    // The opening goes to the end of the server's own list; it keeps its id.
    Opening moveToServer(const Opening &opening);

    // A removed chat's openings go.
    void removeChat(const std::string &sessionId);
    // The chats that have openings.
    std::set<std::string> chatIds();

    // Whether an address may be kept for a web page: http, https or about:blank.
    static bool acceptableAddress(const std::string &url);

private:
    int64_t nextPosition(const std::optional<std::string> &sessionId);
    std::vector<Opening> select(const char *sql, const std::optional<std::string> &key);

    Database &m_db;
};
