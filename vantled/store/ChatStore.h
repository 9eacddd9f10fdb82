#pragma once

// Chats on disk: each chat's kept settings, its events by sequence number (the text of each
// event, and its light form where that differs), its queued prompts and its open approvals and
// questions. An event's row key is the chat's key and its sequence number in one integer, so a
// chat's events sit together in one tree: appending, the newest page and any page before a
// sequence number cost the same for a chat of a million events as for one of a hundred.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Database;

class ChatStore {
public:
    struct StoredChat {
        int64_t key = 0;
        std::string id;
        int64_t createdAt = 0;
        std::string kept; // JSON object of the chat's kept settings
        int64_t lastSeq = 0;
        int64_t lastAt = 0; // when its last event was recorded; 0 without events
    };
    struct Row {
        int64_t seq = 0;
        int64_t at = 0;
        std::string body;
        std::optional<std::string> light;
    };
    struct QueuedRow {
        std::string clientId;
        std::string prompt; // JSON
    };
    struct AskRow {
        std::string kind; // "approval" or "question"
        std::string id;
        std::string body; // JSON
    };

    explicit ChatStore(Database &db);

    std::vector<StoredChat> loadChats();
    int64_t addChat(std::string_view id, int64_t createdAt, std::string_view kept);
    void saveKept(int64_t key, std::string_view kept);
    // Removes the chat at once; its events are swept away a batch at a time (sweep()).
    void removeChat(int64_t key);
    // Deletes up to `batch` events of removed chats; whether any are left.
    bool sweep(int batch = 20000);

    void appendEvent(int64_t key, int64_t seq, int64_t at, std::string_view body, const std::optional<std::string> &light);
    // Events with afterSeq < seq <= uptoSeq, oldest first, at most `limit` of them.
    void readEvents(
        int64_t key, int64_t afterSeq, int64_t uptoSeq, int64_t limit,
        const std::function<void(int64_t seq, int64_t at, std::string_view body, std::optional<std::string_view> light)> &row);
    // The `limit` newest events before `beforeSeq`, oldest first.
    std::vector<Row> readBefore(int64_t key, int64_t beforeSeq, int64_t limit);
    std::optional<Row> readEvent(int64_t key, int64_t seq);
    bool hasBefore(int64_t key, int64_t seq);
    // How many events lie in afterSeq < seq <= uptoSeq.
    int64_t countEvents(int64_t key, int64_t afterSeq, int64_t uptoSeq);

    void saveQueue(int64_t key, const std::vector<QueuedRow> &queue);
    std::vector<QueuedRow> loadQueue(int64_t key);
    void addAsk(int64_t key, const AskRow &ask);
    void removeAsk(int64_t key, std::string_view kind, std::string_view id);
    std::vector<AskRow> loadAsks(int64_t key);

    static int64_t rowId(int64_t key, int64_t seq) { return (key << 32) | seq; }

private:
    Database &m_db;
};
