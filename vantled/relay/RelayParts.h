#pragma once

// The files of a relayed message travel as sealed parts of their own, one per file, left at the
// relay before the message itself: no single deposit or collection then holds more than one
// file, whatever the message carries. The receiving daemon keeps each opened part in a folder of
// its own (0700, files 0600) until the message that names it arrives and takes the files, or
// until they are older than anything the relay still holds.

#include "vantled/links/LinkBook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace json {
class Value;
}

class RelayParts {
public:
    explicit RelayParts(std::string folder);

    // The relay's id of a message's part.
    static std::string partId(const std::string &messageId, size_t index);
    // What is sealed for a part, and what a part that opened holds (nothing for anything else).
    static std::string partText(const std::string &messageId, size_t index, std::string_view bytes);
    struct Part {
        std::string messageId;
        size_t index = 0;
        std::string bytes;
    };
    static std::optional<Part> readPart(std::string plain);
    // Whether an opened text is meant as a part (rather than a message).
    static bool isPart(std::string_view plain);

    // The files as the message announces them: {"name", "mime", "size", "sha256"} each.
    static json::Value announced(const std::vector<LinkBook::File> &files);

    // Keeps a part sent by `sender` (its signing key).
    bool keep(const std::string &sender, const Part &part);
    // The files a message from `sender` announces, read from its kept parts, each checked against
    // its announcement; nothing when one is missing, differs, or the announcement is not one.
    std::optional<std::vector<LinkBook::File>> take(const std::string &sender, const std::string &messageId,
                                                    const json::Value &announced);
    // Forgets the parts of that message.
    void drop(const std::string &sender, const std::string &messageId);
    // Forgets the parts kept longer than `keepSeconds` (by their folders' times).
    void sweep(int64_t nowSeconds);

    // The largest file a part carries: larger ones wait for a device.
    static constexpr size_t largestFile = 8 * 1024 * 1024;
    // Parts outlive the relay's week by a day.
    static constexpr int64_t keepSeconds = 8LL * 24 * 60 * 60;

private:
    std::string folderOf(const std::string &sender, const std::string &messageId) const;
    std::string m_folder;
};
