#pragma once
// ReadResult<T>: the outcome of reading a server reply into app data: the value, or one line
// saying why the reply could not be read. Readers never log; the caller writes the error as its
// one log line and ends its step without replacing anything.
//
//   auto info = ReadMarkerInfo(request.Text());
//   if (!info) { engine::LogError(info.Error()); co_return; }
//   use(*info);
//
// Reaching for the value of a failed result throws ReplyError, so a caller that forgets the check
// still ends its step at the runtime's failure boundary instead of reading garbage.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// A reply that cannot be read as the app expects it (not JSON, wrong shape, wrong member type).
class ReplyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <class T>
class ReadResult {
  public:
    static ReadResult Success(T value) { return ReadResult(std::move(value), {}); }
    static ReadResult Failure(std::string error) {
        return ReadResult(std::nullopt, std::move(error));
    }

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Empty when Ok().
    const std::string& Error() const { return error_; }

    T& Value() {
        Check();
        return *value_;
    }
    const T& Value() const {
        Check();
        return *value_;
    }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

  private:
    ReadResult(std::optional<T> value, std::string error)
        : value_(std::move(value)), error_(std::move(error)) {}
    void Check() const {
        if (!value_) {
            throw ReplyError(error_);
        }
    }

    std::optional<T> value_;
    std::string error_;
};

// The outcome of a reading step that fills shared state instead of returning a value.
struct ReadOutcome {
    static ReadOutcome Success() { return {}; }
    static ReadOutcome Failure(std::string why) { return ReadOutcome{std::move(why), false}; }

    std::string error;  // empty on success
    bool ok = true;
    explicit operator bool() const { return ok; }
};
