#pragma once

// The process's mappings with what each holds resident (from /proc/self/smaps), and what grew
// between two readings, by kind of mapping: the allocator's main heap and its arenas for other
// threads, the script engine's heap, other anonymous memory by size, and mapped files.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace MemoryMaps {

struct Mapping {
    quint64 start = 0;
    quint64 end = 0;
    double rssKB = 0;
    QByteArray name; // "[heap]", a file's path, or empty for anonymous memory
};

inline std::vector<Mapping> read()
{
    std::vector<Mapping> out;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("Rss:")) {
            if (!out.empty())
                out.back().rssKB = line.mid(4).trimmed().split(' ').value(0).toDouble();
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [name]".
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash <= 0 || space <= dash)
            continue;
        bool okStart = false, okEnd = false;
        Mapping mapping;
        mapping.start = line.left(dash).toULongLong(&okStart, 16);
        mapping.end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
        if (!okStart || !okEnd)
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        mapping.name = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
        out.push_back(mapping);
    }
    return out;
}

// The kind of a mapping, for adding its growth up with that of its kind. glibc's allocator gives
// each thread that allocates an arena of its own (up to eight per core), each in a reservation
// aligned to 64 MB whose used start is a mapping of its own; the script engine keeps its heap in
// memfd mappings named after it.
inline QByteArray kind(const Mapping &m)
{
    if (m.name == "[heap]")
        return "allocator's main heap (brk)";
    if (m.name.startsWith('['))
        return m.name;
    if (m.name.startsWith("/memfd:JSGCHeap"))
        return "script engine's heap";
    if (!m.name.isEmpty())
        return m.name.startsWith("/memfd:") ? "other memfd" : "mapped files";
    constexpr quint64 arenaAlignment = 64ull << 20;
    if (m.start % arenaAlignment == 0)
        return "allocator's thread arenas";
    return double(m.end - m.start) >= 1048576.0 ? "other anonymous, 1 MB or more (thread stacks among them)"
                                                : "other anonymous, under 1 MB";
}

// What grew (or shrank) from `before` to `after`, by kind, and the mappings that grew most.
inline void printGrowth(const std::vector<Mapping> &before, const std::vector<Mapping> &after, int largest = 8)
{
    std::map<quint64, const Mapping *> old;
    for (const Mapping &m : before)
        old[m.start] = &m;
    std::map<QByteArray, double> byKind;
    std::vector<std::pair<double, const Mapping *>> grown;
    for (const Mapping &m : after) {
        const auto it = old.find(m.start);
        const double was = it == old.end() ? 0 : it->second->rssKB;
        const double delta = m.rssKB - was;
        byKind[kind(m)] += delta;
        if (delta != 0)
            grown.emplace_back(delta, &m);
        if (it != old.end())
            old.erase(it);
    }
    for (const auto &[start, m] : old)
        byKind[kind(*m)] -= m->rssKB; // gone since
    std::printf("  resident memory by kind of mapping (change):\n");
    for (const auto &[name, kb] : byKind)
        if (kb > 64 || kb < -64)
            std::printf("    %+7.1f MB  %s\n", kb / 1024.0, name.constData());
    std::sort(grown.begin(), grown.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("  the mappings that grew most:\n");
    for (int i = 0; i < largest && i < int(grown.size()) && grown[size_t(i)].first > 0; ++i) {
        const Mapping &m = *grown[size_t(i)].second;
        std::printf("    %+7.1f MB  %012llx, %.1f MB mapping, %.1f MB resident  %s\n", grown[size_t(i)].first / 1024.0,
                    static_cast<unsigned long long>(m.start), double(m.end - m.start) / 1048576.0, m.rssKB / 1024.0,
                    m.name.isEmpty() ? "(anonymous)" : m.name.constData());
    }
}

} // namespace MemoryMaps
