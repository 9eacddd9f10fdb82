// libFuzzer harness for the daemon wire model: one program per kind of message the app reads
// from a daemon (VANTLE_FUZZ_TARGET selects it). Any input must end in a record or a
// DecodeError; everything else (a crash, a hang, another exception) is a finding.

#include "connection/wire/DaemonMethods.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/SessionEvent.h"

#include <cstddef>
#include <cstdint>

size_t qHash(const HistoryReply &page, size_t seed = 0)
{
    return daemonHashMulti(seed, page.events, page.earlier, page.firstSeq);
}

size_t qHash(const SessionList &list, size_t seed = 0)
{
    return daemonHashMulti(seed, list.sessions, list.watching);
}

namespace {

template <typename T>
void decode(const QByteArray &text)
{
    try {
        const T value = daemonJSONDecoder.decode<T>(text);
        // Exercise equality and hashing of what was read.
        volatile size_t hash = qHash(value);
        (void)hash;
        if (!(value == value))
            __builtin_trap();
    } catch (const DecodeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
#if VANTLE_FUZZ_TARGET == 1
    decode<EventEnvelope>(text);
#elif VANTLE_FUZZ_TARGET == 2
    decode<HistoryReply>(text);
#elif VANTLE_FUZZ_TARGET == 3
    decode<DaemonHello>(text);
#else
    decode<SessionList>(text);
#endif
    return 0;
}
