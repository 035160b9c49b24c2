// The expectations on what the app did so far: stored preferences, requests, log lines, URLs
// opened, in-app browser pages, scenes, animation triggers and video player calls.
#include <algorithm>

#include "app/scenario/expect_support.h"
#include "app/scenario/vocabulary.h"
#include "engine/scene.h"

namespace app {
namespace {

using Json = nlohmann::json;

// Says whether a form asks that an entry is there or that it is absent, so one function serves
// "request" and "no_request", and another "log" and "no_log".
enum class Wanted { Some, None };

// Compares the stored type as well as the value: a key that holds the string "5" does not pass for
// the integer 5, nor the other way round. The entry's check has already limited "equals" to a
// string or an integer, so whatever is not a string here can be read with get<int>().
void ExpectPref(StepContext& context) {
    const std::string& key = Form(context, "pref");
    const Json& wanted = context.value().at("equals");
    const auto& prefs = context.world.prefs;
    // Strings under a secret key go through engine::Redacted before they reach a message, the
    // wanted one as well as the one found. A new message that prints a string here has to use
    // `shown` too.
    const bool secret = engine::Prefs::IsSecretKey(key);
    const auto shown = [secret](const std::string& value) {
        return secret ? engine::Redacted(value) : value;
    };
    // An absent key is settled first, because the getters below answer with a fallback and a
    // missing value could then be reported as one of the other type.
    if (!prefs.HasKey(key)) {
        const std::string shown_wanted =
            wanted.is_string() ? Quoted(shown(wanted.get<std::string>())) : wanted.dump();
        context.Failed("stored " + key + " = " + shown_wanted, "no such key");
        return;
    }
    if (wanted.is_string()) {
        const std::string expected = wanted.get<std::string>();
        // The key exists at this point, so getting the fallback "\x01" back is taken to mean that
        // the value is no string; the failure message then reads it with GetInt.
        const std::string value = prefs.GetString(key, "\x01");
        const std::string what = "stored " + key + " = " + Quoted(shown(expected));
        if (value == expected)
            context.Passed(what);
        else
            context.Failed(what, value == "\x01" ? "an integer " + std::to_string(prefs.GetInt(key))
                                                 : Quoted(shown(value)));
        return;
    }
    const int expected = wanted.get<int>();
    const std::string what = "stored " + key + " = " + std::to_string(expected);
    // The fallback is picked to differ from the expected number: expecting 0 falls back to 1,
    // expecting 5 falls back to 0. A fallback can therefore not be mistaken for a match.
    const int value = prefs.GetInt(key, expected == 0 ? 1 : 0);
    // An equal number is not enough. The string read must also come back as its fallback, which
    // shows that no string is stored under the key.
    if (value == expected && prefs.GetString(key, "\x01") == "\x01")
        context.Passed(what);
    else if (prefs.GetString(key, "\x01") != "\x01")
        context.Failed(what, "a string " + Quoted(shown(prefs.GetString(key))));
    else
        context.Failed(what, std::to_string(value));
}

// Some (or no) entry of `seen` starts with the form's prefix.
void ExpectPrefix(StepContext& context, const char* key, const SeenIndex& seen, Wanted wanted,
                  const std::string& what, const std::string& none) {
    const std::string& prefix = Form(context, key);
    const auto match = seen.FirstStartingWith(prefix);
    // One comparison covers both cases: Some passes with a match, None passes without one. The
    // last branch is reached only for None with a match, so `*match` holds a value there, and the
    // offending entry is what gets quoted.
    if (match.has_value() == (wanted == Wanted::Some))
        context.Passed(what + prefix);
    else if (wanted == Wanted::Some)
        context.Failed(what + prefix, Recent(seen.Recent(), none));
    else
        context.Failed(what + prefix, Quoted(*match));
}

// Works like ExpectPrefix, but the text may stand anywhere in the line. The form's key follows
// from `wanted`, so the caller cannot pass a key and a wish that disagree.
void ExpectLog(StepContext& context, Wanted wanted) {
    const std::string& fragment = Form(context, wanted == Wanted::Some ? "log" : "no_log");
    const auto& lines = context.recorder.LogLines();
    const auto match = lines.FirstContaining(fragment);
    const std::string what =
        (wanted == Wanted::Some ? "a log line with " : "no log line with ") + Quoted(fragment);
    if (match.has_value() == (wanted == Wanted::Some))
        context.Passed(what);
    else if (wanted == Wanted::Some)
        context.Failed(what, Recent(lines.Recent(), "no log lines"));
    else
        context.Failed(what, Quoted(*match));
}

void ExpectScene(StepContext& context) {
    const std::string& name = Form(context, "scene");
    std::vector<std::string> loaded;
    // These names are for the failure message; the verdict itself comes from IsLoaded.
    for (engine::Scene* scene : context.world.runtime.scenes().LoadedScenes())
        loaded.push_back(scene->name());
    const std::string what = "scene " + name + " loaded";
    if (context.world.runtime.scenes().IsLoaded(name))
        context.Passed(what);
    else
        context.Failed(what, Recent(loaded, "no scene"));
}

void ExpectTrigger(StepContext& context) {
    // The keys read crosswise: "trigger" holds the object and "name" holds the trigger.
    const std::string& trigger = Form(context, "name");
    const std::string what = "trigger " + trigger + " on " + Form(context, "trigger");
    // ExpectedObject has already recorded the failure when it returns nullptr, so returning
    // without another result keeps it to one per expectation.
    engine::GameObject* object = ExpectedObject(context, "trigger", what);
    if (!object)
        return;
    // Asks by the object's own name, since the scenario may have named it by a field, an alias or
    // "NAME#N".
    const auto fired = context.recorder.TriggersOn(object->name());
    if (std::find(fired.begin(), fired.end(), trigger) != fired.end())
        context.Passed(what);
    else
        context.Failed(what, Recent(fired, "no triggers"));
}

// A form of one string: {"expect": {"log": TEXT}}.
void CheckOneString(const StepCheck& c, const Json& expect) {
    // Finds the form's own key by looking each key up in the vocabulary, then holds the object to
    // that one key. In {"log": "x", "extra": 1} the key "extra" is passed over, "log" is found,
    // and OnlyKeys then meets "extra".
    for (const auto& [key, value] : expect.items()) {
        if (FindExpectation(key)) {
            c.OnlyKeys(expect, {key.c_str()}, "expect");
            c.String(expect, key);
            return;
        }
    }
}

// Also builds the log and scene entries, which do not compare prefixes; what these forms share is
// a single string value. `run` is a plain function pointer, so a lambda given here cannot capture
// anything and has to spell out its own key and list.
ExpectationKind PrefixForm(const char* name, void (*run)(StepContext&), const char* form,
                           const char* meaning) {
    return {name, CheckOneString, run, {{form, meaning}}};
}

}  // namespace

// The key a lambda hands to ExpectPrefix must equal its entry's name, because Form reads it with
// at(), which throws when the key is missing.
std::vector<ExpectationKind> RecordExpectations() {
    return {
        {"pref",
         [](const StepCheck& c, const Json& e) {
             c.OnlyKeys(e, {"pref", "equals"}, "expect");
             c.String(e, "pref");
             const Json& equals = c.Required(e, "equals");
             // ExpectPref relies on this test: 1.5, true and null are all reported as the wrong
             // type here instead of reaching get<int>().
             if (!equals.is_string() && !equals.is_number_integer())
                 c.WrongType("equals", "a string or an integer", equals);
         },
         ExpectPref,
         {{R"(`{"expect": {"pref": KEY, "equals": VALUE}}`)",
           "the stored preference holds VALUE (a string, or an integer)"}}},
        PrefixForm(
            "request",
            [](StepContext& c) {
                ExpectPrefix(c, "request", c.recorder.Requests(), Wanted::Some, "a request to ",
                             "no requests");
            },
            R"(`{"expect": {"request": URL_PREFIX}}`)",
            "a request whose URL starts with URL_PREFIX was sent so far (the random "
            "`t` value is not compared)"),
        PrefixForm(
            "no_request",
            [](StepContext& c) {
                ExpectPrefix(c, "no_request", c.recorder.Requests(), Wanted::None, "no request to ",
                             "no requests");
            },
            R"(`{"expect": {"no_request": URL_PREFIX}}`)", "none was"),
        PrefixForm(
            "log", [](StepContext& c) { ExpectLog(c, Wanted::Some); },
            R"(`{"expect": {"log": TEXT}}`)", "a log line so far contains TEXT"),
        PrefixForm(
            "no_log", [](StepContext& c) { ExpectLog(c, Wanted::None); },
            R"(`{"expect": {"no_log": TEXT}}`)", "none does"),
        PrefixForm(
            "opened",
            [](StepContext& c) {
                ExpectPrefix(c, "opened", c.recorder.Opened(), Wanted::Some, "the system opened ",
                             "nothing opened");
            },
            R"(`{"expect": {"opened": URL_PREFIX}}`)",
            "the system URL opener was asked to open such a URL"),
        PrefixForm(
            "browser",
            [](StepContext& c) {
                // Pages of the in-app browser are kept apart from the URLs given to the system
                // opener, so "browser" and "opened" do not stand in for each other.
                ExpectPrefix(c, "browser", c.recorder.BrowserPages(), Wanted::Some,
                             "the in-app browser opened ", "nothing opened");
            },
            R"(`{"expect": {"browser": URL_PREFIX}}`)", "the in-app browser showed such a page"),
        PrefixForm("scene", ExpectScene, R"(`{"expect": {"scene": NAME}}`)", "the scene is loaded"),
        {"trigger",
         [](const StepCheck& c, const Json& e) {
             // Both values must be strings, since Form takes a string reference and throws on
             // another type.
             c.OnlyKeys(e, {"trigger", "name"}, "expect");
             c.String(e, "trigger");
             c.String(e, "name");
         },
         ExpectTrigger,
         {{R"(`{"expect": {"trigger": OBJECT, "name": TRIGGER}}`)",
           "that animation trigger was fired on the object"}}},
        PrefixForm(
            "video",
            [](StepContext& c) {
                ExpectPrefix(c, "video", c.recorder.VideoCalls(), Wanted::Some,
                             "a video player call ", "no calls");
            },
            R"(`{"expect": {"video": CALL_PREFIX}}`)",
            "the app made such a call to the video player (`\"Load https://...\"`, "
            "`\"Play\"`)"),
    };
}

}  // namespace app
