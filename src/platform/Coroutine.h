#pragma once
// The coroutine library types under one name. emscripten's libc++ 13 has them only in
// <experimental/coroutine>, where clang-14 also finds the traits it needs.
#if __has_include(<coroutine>)
#include <coroutine>
namespace orb::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace orb::coro
#else
#include <experimental/coroutine>
namespace orb::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace orb::coro
#endif
