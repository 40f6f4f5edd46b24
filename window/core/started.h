// How start-up fails, on every platform: a step returns what it made, or a named error with the
// words for the user. Nothing is thrown and nothing ends the process before the loop runs.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zintara::window {

enum class StartError {
  video,    // the window system would not start (no display, say)
  window,   // the window or its framebuffer could not be made
  picture,  // a built-in picture failed to decode
};

struct StartFailure {
  StartError error;
  std::string message;  // one line for the user
};

// What a start-up step made, or why it could not. Started<> is a step that makes nothing.
template <class T = std::monostate>
class [[nodiscard]] Started {
 public:
  Started() requires std::is_same_v<T, std::monostate> = default;
  Started(T value) : v_(std::move(value)) {}  // NOLINT: a step returns its value as it is
  Started(StartFailure failure) : v_(std::move(failure)) {}  // NOLINT: or its failure

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const StartFailure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, StartFailure> v_;
};

}  // namespace zintara::window
