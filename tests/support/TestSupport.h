#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <iterator>
#include <optional>
#include <type_traits>

// Shared helpers of the test programs.
namespace testing_support {
// The last item of a list, or a default one when it is empty: a check on a list that has not
// filled yet then fails instead of ending the program.
template <typename List>
typename List::value_type lastOf(const List &list)
{
    return list.empty() ? typename List::value_type() : *std::prev(list.end());
}


// The temporary folder this test program uses as $VANTLE_HOME.
QString home();
// Processes pending events (queued calls, zero-delay timers).
void drainEvents();

namespace detail {
template <typename T, typename Out>
QCoro::Task<void> capture(QCoro::Task<T> task, Out *out, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// Runs the event loop until the task has finished; returns its value or rethrows its error.
template <typename T>
T wait(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    using Slot = std::conditional_t<std::is_void_v<T>, std::optional<int>, std::optional<T>>;
    Slot out;
    detail::capture<T, Slot>(std::move(task), &out, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out);
}
} // namespace testing_support
