/*
 * Wraps one file of a relayed message in a text with a heading line, a JSON line and the raw
 * bytes, and keeps unwrapped files on disk for the message that lists them. partText() and
 * readPart() are two ends of one format and must change together. keep() stores a part under its
 * sender and message, take() reads the files back against the announcement, and drop() or sweep()
 * removes them. Nothing but the root folder's path is held in memory, so kept parts outlast the
 * process.
 */
#include "vantled/relay/RelayParts.h"

#include "common/Digest.h"
#include "common/Files.h"
#include "common/Json.h"
#include "common/Log.h"

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view partHeading = "vantle-relay-part-v1\n";

bool isHexDigest(const std::string &text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Removes a part folder (flat: only the parts, named by their index).
void removePartFolder(const std::string &folder)
{
    // A message with no kept parts has no folder, which ends here without a warning.
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
    // Succeeds only on an empty folder, so a file that could not be unlinked shows up here.
    if (::rmdir(folder.c_str()) != 0)
        VLOG_WARN("cannot remove the folder of a relayed message's files: %s", systemError(errno).c_str());
}

} // namespace

RelayParts::RelayParts(std::string folder) : m_folder(std::move(folder)) {}

std::string RelayParts::partId(const std::string &messageId, size_t index)
{
    return messageId + ".f" + std::to_string(index);
}

std::string RelayParts::partText(const std::string &messageId, size_t index, std::string_view bytes)
{
    json::Value head = json::Value::object();
    head.set("message_id", messageId);
    head.set("index", int64_t(index));
    std::string text(partHeading);
    // The head has to stay on one line: readPart() ends it at the first newline after the heading.
    // The bytes that follow may hold newlines of their own.
    text += json::write(head);
    text += '\n';
    text += bytes;
    return text;
}

// Looks at the heading alone, so a text with a broken head still counts as a part, though
// readPart() gives nothing for it.
bool RelayParts::isPart(std::string_view plain)
{
    return plain.substr(0, partHeading.size()) == partHeading;
}

std::optional<RelayParts::Part> RelayParts::readPart(std::string plain)
{
    if (plain.compare(0, partHeading.size(), partHeading) != 0)
        return std::nullopt;
    const size_t end = plain.find('\n', partHeading.size());
    if (end == std::string::npos)
        return std::nullopt;
    const auto head = json::parse(std::string_view(plain).substr(partHeading.size(), end - partHeading.size()));
    if (!head || !(*head)["message_id"].isString() || !(*head)["index"].isInteger())
        return std::nullopt;
    const int64_t index = (*head)["index"].asInt();
    // The sign is checked before the cast, which would turn -1 into a huge index. The subtraction
    // counts the bytes after the head's newline and cannot wrap, as `end` lies inside the text; an
    // empty file gives 0.
    if (index < 0 || size_t(index) >= LinkBook::mostFiles || plain.size() - end - 1 > largestFile)
        return std::nullopt;
    Part part{(*head)["message_id"].asString(), size_t(index), {}};
    // The message id is copied out above, before this erases the head it came from.
    plain.erase(0, end + 1);
    part.bytes = std::move(plain);
    return part;
}

json::Value RelayParts::announced(const std::vector<LinkBook::File> &files)
{
    json::Value list = json::Value::array();
    for (const LinkBook::File &file : files) {
        json::Value a = json::Value::object();
        a.set("name", file.name);
        a.set("mime", file.mime);
        a.set("size", int64_t(file.data.size()));
        a.set("sha256", sha256Hex(file.data));
        list.push(std::move(a));
    }
    return list;
}

// A message's folder is named by a digest of its sender and id: nothing a sender chooses reaches
// a path, and one sender's parts never stand in for another's.
std::string RelayParts::folderOf(const std::string &sender, const std::string &messageId) const
{
    return m_folder + "/" + sha256Hex(sender + "\n" + messageId).substr(0, 32);
}

bool RelayParts::keep(const std::string &sender, const Part &part)
{
    const std::string folder = folderOf(sender, part.messageId);
    std::string error;
    if (!makeFolder(m_folder, 0700) || !makeFolder(folder, 0700)) {
        VLOG_ERROR("cannot make the folder for a relayed message's files");
        return false;
    }
    // The index is the file name, so a part that comes twice lands on the same path.
    if (!writeFileAtomically(folder + "/" + std::to_string(part.index), part.bytes, 0600, &error)) {
        VLOG_ERROR("cannot keep a relayed message's file: %s", error.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<LinkBook::File>> RelayParts::take(const std::string &sender, const std::string &messageId,
                                                            const json::Value &announced)
{
    // An empty array passes and gives an empty list, which differs from nothing.
    if (!announced.isArray() || announced.size() > LinkBook::mostFiles)
        return std::nullopt;
    const std::string folder = folderOf(sender, messageId);
    std::vector<LinkBook::File> files;
    for (size_t i = 0; i < announced.size(); ++i) {
        const json::Value &a = announced.asArray()[i];
        if (!a["name"].isString() || !a["mime"].isString() || !a["size"].isInteger() || !a["sha256"].isString()
            || !isHexDigest(a["sha256"].asString()))
            return std::nullopt;
        // The place in the announcement is the part's index: the third file announced is read from
        // the file named "2".
        auto bytes = readFile(folder + "/" + std::to_string(i));
        if (!bytes || int64_t(bytes->size()) != a["size"].asInt() || sha256Hex(*bytes) != a["sha256"].asString())
            return std::nullopt;
        files.push_back({a["name"].asString(), a["mime"].asString(), std::move(*bytes)});
    }
    // The parts stay on disk after this; drop() is what removes them.
    return files;
}

void RelayParts::drop(const std::string &sender, const std::string &messageId)
{
    removePartFolder(folderOf(sender, messageId));
}

void RelayParts::sweep(int64_t nowSeconds)
{
    DIR *dir = ::opendir(m_folder.c_str());
    if (!dir)
        return;
    // Folders are gathered first and removed once the scan is closed, so the directory does not
    // change while it is read.
    std::vector<std::string> old;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name == "." || name == ".." || ::stat((m_folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // Adding a part updates its folder's time, so the age counts from the latest new part, not
        // the first.
        if (nowSeconds - int64_t(st.st_mtime) > keepSeconds)
            old.push_back(m_folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string &folder : old)
        removePartFolder(folder);
}
