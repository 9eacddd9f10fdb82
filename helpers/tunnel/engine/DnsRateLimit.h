#pragma once

// How fast each asker may send the tunnel's DNS server queries: a bucket per source address that
// fills at `perSecond` up to `burst`, on the app's clock. A flood from one program is cut down here,
// on the packet thread, before it costs the rest of the tunnel anything. Sources are few (this
// computer's own addresses); past `kMaxSources` the buckets that are full again are forgotten, and
// a new source beyond them shares one bucket with every other such source.

#include "core/Clock.h"

#include <QByteArray>
#include <QHash>

class DnsRateLimit {
public:
    static constexpr int kMaxSources = 256;

    explicit DnsRateLimit(double perSecond = 250, double burst = 500) : m_perSecond(perSecond), m_burst(burst) {}

    // Whether a query from `source` may go on now (it takes one from the source's bucket).
    bool admit(const QByteArray &source);

private:
    struct Bucket {
        double tokens = 0;
        Duration at{0};
    };
    bool take(Bucket &bucket, Duration now);

    double m_perSecond;
    double m_burst;
    QHash<QByteArray, Bucket> m_buckets;
    Bucket m_others;
    bool m_othersStarted = false;
};
