#pragma once

// Lets go of large containers a piece at a time on later turns of the event loop, so that
// dropping a long list of matches never holds the main thread up for long. A container still held
// elsewhere when its turn comes is let go of at once: its last holder frees it. Whatever is left
// when the release itself ends is freed then.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>

class PiecewiseRelease {
public:
    PiecewiseRelease() = default;
    PiecewiseRelease(const PiecewiseRelease &) = delete;
    PiecewiseRelease &operator=(const PiecewiseRelease &) = delete;

    // Below this many elements a container is dropped on the spot.
    static constexpr qsizetype smallSize = 2048;
    // The time one turn spends freeing.
    static constexpr qint64 turnBudgetNs = 2'000'000;

    template <typename T>
    void add(QList<T> &&list)
    {
        if (list.size() < smallSize) {
            list = {};
            return;
        }
        auto held = std::make_shared<QList<T>>(std::move(list));
        m_pieces.push_back([held](const QElapsedTimer &turn) {
            if (!held->isDetached()) {
                *held = {};
                return true;
            }
            while (!held->isEmpty()) {
                held->resize(std::max<qsizetype>(0, held->size() - 1024));
                if (!held->isEmpty() && turn.nsecsElapsed() > turnBudgetNs)
                    return false;
            }
            *held = {};
            return true;
        });
        schedule();
    }

    template <typename T>
    void add(QSet<T> &&set)
    {
        addHashed(std::move(set));
    }

    template <typename K, typename V>
    void add(QHash<K, V> &&hash)
    {
        addHashed(std::move(hash));
    }

    // Anything else is dropped whole on a later turn.
    template <typename T>
    void add(std::unique_ptr<T> &&object)
    {
        if (!object)
            return;
        std::shared_ptr<T> held(std::move(object));
        m_pieces.push_back([held](const QElapsedTimer &) mutable {
            held.reset();
            return true;
        });
        schedule();
    }

    bool idle() const { return m_pieces.empty(); }
    // Frees everything still held at once (also on destruction).
    void finish();
    ~PiecewiseRelease() { finish(); }

private:
    // A set or a hash, erased from its start a piece at a time.
    template <typename C>
    void addHashed(C &&container)
    {
        if (container.size() < smallSize) {
            container = {};
            return;
        }
        struct Held {
            C container;
            bool started = false;
            typename C::iterator at;
        };
        auto held = std::make_shared<Held>(Held{std::move(container)});
        m_pieces.push_back([held](const QElapsedTimer &turn) {
            if (!held->started) {
                if (!held->container.isDetached()) {
                    held->container = {};
                    return true;
                }
                held->started = true;
                held->at = held->container.begin();
            }
            for (int n = 0; held->at != held->container.end(); ++n) {
                held->at = held->container.erase(held->at);
                if (n % 256 == 255 && turn.nsecsElapsed() > turnBudgetNs)
                    return false;
            }
            held->container = {};
            return true;
        });
        schedule();
    }

    void schedule();
    void turn();

    std::deque<std::function<bool(const QElapsedTimer &)>> m_pieces;
    bool m_scheduled = false;
    // Pending turns go with it when the release ends.
    QObject m_context;
};
