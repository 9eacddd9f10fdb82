#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// What a link in an agent's reply points to: a web address (any scheme but "file"), an absolute
// path on the chat's server in slash form, or nothing to open.
class ReplyLink {
public:
    struct Web {
        QUrl url;
        bool operator==(const Web &) const = default;
    };
    struct ServerFile {
        QString path;
        bool operator==(const ServerFile &) const = default;
    };
    struct None {
        bool operator==(const None &) const = default;
    };
    using Value = std::variant<Web, ServerFile, None>;

    ReplyLink() : m_value(None{}) {}
    static ReplyLink web(QUrl url) { return ReplyLink(Web{std::move(url)}); }
    static ReplyLink serverFile(QString path) { return ReplyLink(ServerFile{std::move(path)}); }
    static ReplyLink none() { return ReplyLink(); }

    const Value &value() const { return m_value; }
    const Web *asWeb() const { return std::get_if<Web>(&m_value); }
    const ServerFile *asServerFile() const { return std::get_if<ServerFile>(&m_value); }
    bool isNone() const { return std::holds_alternative<None>(m_value); }

    // `cwd` is the chat's working folder (may be empty); `home` the server's home folder when the
    // daemon reported it. Relative paths resolve against `cwd`, "~" against `home`.
    static ReplyLink classify(const QUrl &url, const QString &cwd, const std::optional<QString> &home);

    bool operator==(const ReplyLink &) const = default;

private:
    explicit ReplyLink(Value value) : m_value(std::move(value)) {}
    Value m_value;
};
