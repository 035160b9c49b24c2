#pragma once
// The shape check of one scenario step, run before anything plays: each failure is a
// ScenarioError naming the step (counted from 1) and the key, e.g.
//   step 3 ("tap"): "tap" must be a string (an object name), got number
// Each step kind's entry in the vocabulary (app/scenario/vocabulary.h) checks its keys with these.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "app/scenario/scenario.h"

namespace app {

enum class Presence { Required, Optional };
enum class Nulls { Refused, Allowed };

class StepCheck {
  public:
    StepCheck(const nlohmann::json& step, std::string where)
        : step_(step), where_(std::move(where)) {}

    const nlohmann::json& step() const { return step_; }
    // The value under the step's kind: step().at(kind).
    const nlohmann::json& At(const std::string& key) const { return Required(step_, key); }

    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void WrongType(const std::string& key, const char* wanted,
                                const nlohmann::json& found) const;

    // Only these keys may appear in `object` (named `where` in errors; "" for the step).
    void OnlyKeys(const nlohmann::json& object, std::initializer_list<const char*> allowed,
                  const std::string& where) const;
    const nlohmann::json& Required(const nlohmann::json& object, const std::string& key) const;

    void String(const nlohmann::json& object, const std::string& key,
                const char* wanted = "a string", Presence presence = Presence::Required) const;
    // A number not below zero.
    void Number(const nlohmann::json& object, const std::string& key,
                Presence presence = Presence::Required, Nulls nulls = Nulls::Refused) const;
    // Any number, negative ones too.
    void SignedNumber(const nlohmann::json& object, const std::string& key,
                      Presence presence = Presence::Required) const;
    void Bool(const nlohmann::json& object, const std::string& key,
              Presence presence = Presence::Required) const;
    void Object(const nlohmann::json& object, const std::string& key,
                Presence presence = Presence::Required) const;
    void StringMap(const nlohmann::json& object, const std::string& key,
                   Presence presence = Presence::Required) const;
    void OneOf(const nlohmann::json& object, const std::string& key,
               std::initializer_list<const char*> values) const;
    // An array of `count` numbers ([x, y, z]).
    void Numbers(const nlohmann::json& object, const std::string& key, std::size_t count,
                 Presence presence = Presence::Required) const;
    // "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] with components from 0 to 1.
    void Color(const nlohmann::json& object, const std::string& key) const;

  private:
    const nlohmann::json& step_;
    std::string where_;  // step 3 ("tap")
};

// The type a JSON value has, as errors name it ("number", "string", ...).
const char* TypeOf(const nlohmann::json& value);

}  // namespace app
