#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   Sequence Countdown() {
//     co_await WaitSeconds(3);          // scaled time: frozen while the time scale is 0
//     co_await WaitUnscaled(0.5f);      // real time
//     co_await NextFrame();
//     co_await EndOfFrame();
//     co_await NextFixedStep();
//     co_await WaitUntil([&] { return ready; });
//   }
//   StartSequence(Countdown());
//
// A sequence runs synchronously up to its first wait when started. It is destroyed, without
// resuming, when its owner object is destroyed or inactive, or its component destroyed. Waits
// resume in the frame order of engine.h; a wait of 0 seconds still waits for the next update.
#include <coroutine>
#include <exception>
#include <functional>

namespace platform {

enum class WaitKind { None, NextFrame, Seconds, Unscaled, EndOfFrame, FixedStep, Until };

struct WaitRequest {
  WaitKind kind = WaitKind::None;
  double seconds = 0.0;               // Seconds / Unscaled: the duration
  std::function<bool()> condition;    // Until
};

struct Sequence {
  struct promise_type {
    WaitRequest wait;
    Sequence get_return_object() { return Sequence{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  explicit Sequence(std::coroutine_handle<promise_type> h) : handle(h) {}
  Sequence(Sequence&& o) noexcept : handle(o.handle) { o.handle = {}; }
  Sequence& operator=(Sequence&&) = delete;
  Sequence(const Sequence&) = delete;
  ~Sequence() {
    if (handle) handle.destroy();
  }
  std::coroutine_handle<promise_type> Release() {
    auto h = handle;
    handle = {};
    return h;
  }

  std::coroutine_handle<promise_type> handle;
};

// An awaitable that records what the sequence waits for; the scheduler resumes it.
struct Wait {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Sequence::promise_type> h) { h.promise().wait = std::move(request); }
  void await_resume() const noexcept {}
};

inline Wait WaitSeconds(double s) { return Wait{{WaitKind::Seconds, s, {}}}; }
inline Wait WaitUnscaled(double s) { return Wait{{WaitKind::Unscaled, s, {}}}; }
inline Wait NextFrame() { return Wait{{WaitKind::NextFrame, 0.0, {}}}; }
inline Wait EndOfFrame() { return Wait{{WaitKind::EndOfFrame, 0.0, {}}}; }
inline Wait NextFixedStep() { return Wait{{WaitKind::FixedStep, 0.0, {}}}; }
inline Wait WaitUntil(std::function<bool()> c) { return Wait{{WaitKind::Until, 0.0, std::move(c)}}; }

}  // namespace platform
