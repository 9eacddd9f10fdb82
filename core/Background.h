#pragma once

// Work that touches the disk off the main thread: `inBackground(fn)` runs `fn` on a thread of its
// own and hands its result (or its exception) back to the awaiting coroutine on the main thread.

#include "core/Async.h"

#include <QCoro/QCoroTask>

#include <thread>
#include <type_traits>

template <typename F, typename T = std::invoke_result_t<F>>
QCoro::Task<T> inBackground(F fn)
{
    Promise<T> promise;
    std::thread([fn = std::move(fn), promise]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                promise.fulfil();
            } else {
                promise.fulfil(fn());
            }
        } catch (...) {
            promise.fail(std::current_exception());
        }
    }).detach();
    co_return co_await std::move(promise);
}
