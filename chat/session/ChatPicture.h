#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <variant>

// An image shown in a chat, with where its bytes come from.
struct ChatPicture {
    struct Base64 {
        QString data;
        bool operator==(const Base64 &) const = default;
    };
    struct Bytes {
        QByteArray data;
        bool operator==(const Bytes &) const = default;
    };
    // The daemon left the data out of the event with this seq; the whole event can be fetched.
    struct Omitted {
        qint64 seq = 0;
        bool operator==(const Omitted &) const = default;
    };
    using Source = std::variant<Base64, Bytes, Omitted>;

    QString mimeType;
    Source source;

    bool operator==(const ChatPicture &) const = default;
};

inline size_t qHash(const ChatPicture &picture, size_t seed = 0) noexcept
{
    seed = qHashMulti(seed, picture.mimeType, picture.source.index());
    return std::visit(
        [seed](const auto &source) -> size_t {
            using S = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<S, ChatPicture::Omitted>)
                return qHash(source.seq, seed);
            else
                return qHash(source.data, seed);
        },
        picture.source);
}
