// What an operation that a user's input or a file can make fail gives back:
// its value, or the message that says why not. The one way such errors
// travel, through the command line, experiment files and writes alike; the
// caller shows the message and changes nothing.
//
//   Outcome<int> ReadCount(std::string_view text) {
//     if (text.empty()) return Failure("the count is missing");
//     return 7;
//   }
//   const Outcome<int> count = ReadCount(text);
//   if (!count) return Failure(count.message());  // or show it
//   Use(*count);
#pragma once

#include <string>
#include <utility>
#include <variant>

// The message of a failed Outcome; converts to an Outcome of any type.
struct Failure {
  explicit Failure(std::string why) : message(std::move(why)) {}
  std::string message;
};

template <class T = void>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // Why it failed; only when !ok().
  const std::string& message() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

// An operation that gives nothing back but may fail.
template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : failed_(true), message_(std::move(failure.message)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Why it failed; empty when it succeeded.
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};
