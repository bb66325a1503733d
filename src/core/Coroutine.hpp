#pragma once
// C++20 coroutines, from wherever the standard library keeps them: some still ship them
// only as the experimental header.
#if __has_include(<coroutine>)
#include <coroutine>
namespace wr::co {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace wr::co
#else
#include <experimental/coroutine>
namespace wr::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace wr::co
#endif
