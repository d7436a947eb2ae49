// Status values and calculation states shared by every subsystem.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velquar {

constexpr int OK = 1;
constexpr int ERROR = 0;
constexpr int TRUE = 1;
constexpr int FALSE = 0;
constexpr int CONVERGED = 2;
constexpr int NEGATIVE_MOLES = 3;

constexpr int FATAL = 1;
constexpr int NONFATAL = 0;

enum calc_state_kind : int {
  STATE_START = 0,
  STATE_INITIAL_SOLUTION = 1,
  STATE_INITIAL_EXCHANGE = 2,
  STATE_INITIAL_SURFACE = 3,
  STATE_INITIAL_GAS = 4,
  STATE_REACTION = 5,
  STATE_INVERSE = 6,
  STATE_ADVECTION = 7,
  STATE_TRANSPORT = 8,
};

// Thrown after a fatal error has been reported ("Stopping." written); only
// main turns it into exit code 1. what() is the message reported.
class Fatal : public std::exception {
 public:
  Fatal() = default;
  explicit Fatal(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.empty() ? "velquar: fatal error" : message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace velquar
