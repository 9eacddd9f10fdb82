/*
 * Measures work against a span of nanoseconds counted from the latest start(); left() turns false
 * once that whole span has passed.
 */
#include "chat/window/FrameBudget.h"

#include <chrono>

namespace {

qint64 monotonicNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

FrameBudget::FrameBudget(double seconds) : m_budget(qint64(seconds * 1e9)), m_now(monotonicNow) {}

void FrameBudget::start()
{
    m_begun = m_now();
}

bool FrameBudget::left() const
{
    return m_now() - m_begun < m_budget;
}
