// The forms of {"expect": {...}}: each checks what the reader or the server would observe
// and reports ok, or FAILED with what was found instead.
#include <algorithm>
#include <functional>
#include <map>

#include "app/object_lookup.h"
#include "app/step_context.h"
#include "engine/scene.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

namespace app {
namespace {

using Json = nlohmann::json;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Searching backwards from position 0 can only match at the very start, so the rest of a long text
// is not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The last few entries of a list, for "found instead".
std::string Recent(const std::vector<std::string>& items, const std::string& none) {
    if (items.empty())
        return none;
    std::string out;
    // At most the last three entries are kept: five items give from = 2 and show items 2, 3 and 4,
    // while three or fewer give from = 0 and show them all.
    const size_t from = items.size() > 3 ? items.size() - 3 : 0;
    for (size_t i = from; i < items.size(); ++i)
        out += (out.empty() ? "" : ", ") + Quoted(items[i]);
    // The leading dots appear only when earlier entries were left out: a, b, c, d come out as ...
    // "b", "c", "d".
    return (from > 0 ? "... " : "") + out;
}

// The reference points into the expectation's JSON and is good only as long as that is. A missing
// key makes at() throw and a value that is not a string makes get_ref throw; neither is turned
// into a failed expectation here.
const std::string& Form(const StepContext& context, const char* key) {
    return context.value().at(key).get_ref<const std::string&>();
}

// Serves both forms. A lookup without a result fails "inactive" as well as "active": an absent or
// ambiguous object is not taken for a hidden one.
void ExpectActive(StepContext& context, bool wanted) {
    const std::string& name = Form(context, wanted ? "active" : "inactive");
    const std::string what = name + (wanted ? " shown" : " hidden");
    ObjectLookup found = FindObject(context.world.runtime.scenes(), name);
    if (!found.object) {
        context.Failed(what, found.problem);
        return;
    }
    // One comparison gives both verdicts. On a mismatch the state found is the opposite of the
    // wanted one, so the failure text follows from wanted alone.
    if (found.object->activeInHierarchy() == wanted)
        context.Passed(what);
    else
        context.Failed(what, wanted ? "hidden" : "shown");
}

void ExpectText(StepContext& context) {
    const std::string& name = Form(context, "text");
    const std::string& wanted = Form(context, "equals");
    const std::string what = name + " says " + Quoted(wanted);
    ObjectLookup found = FindObject(context.world.runtime.scenes(), name);
    if (!found.object) {
        context.Failed(what, found.problem);
        return;
    }
    std::string shown;
    // Text is tried before InputField, so an object with both is judged by its Text. One with
    // neither fails outright and does not count as showing empty text.
    if (auto* text = found.object->GetComponent<engine::ui::Text>()) {
        shown = text->text();
    } else if (auto* field = found.object->GetComponent<engine::ui::InputField>()) {
        shown = field->DisplayedText();  // a password field shows its mask only
    } else {
        context.Failed(what, "no text on '" + name + "'");
        return;
    }
    if (shown == wanted)
        context.Passed(what);
    else
        context.Failed(what, Quoted(shown));
}

// The JSON type of "equals" decides whether a string or an integer is asked for. A stored value of
// the other type fails even when it reads alike: the string "5" does not match 5.
void ExpectPref(StepContext& context) {
    const std::string& key = Form(context, "pref");
    const Json& wanted = context.value().at("equals");
    const auto& prefs = context.world.prefs;
    const bool secret = engine::Prefs::IsSecretKey(key);
    // The wanted and the found string both pass through this before they reach a message, while
    // the comparisons below use the real values.
    const auto shown = [secret](const std::string& value) {
        return secret ? engine::Redacted(value) : value;
    };
    // Asked first because the getters below answer with a fallback, which would make an absent key
    // look like one holding the other type.
    if (!prefs.HasKey(key)) {
        const std::string shown_wanted =
            wanted.is_string() ? Quoted(shown(wanted.get<std::string>())) : wanted.dump();
        context.Failed("stored " + key + " = " + shown_wanted, "no such key");
        return;
    }
    if (wanted.is_string()) {
        const std::string expected = wanted.get<std::string>();
        // Getting the fallback "\x01" back means that the key holds no string; on a mismatch this
        // tells a stored integer from a different string.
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
    // The fallback is chosen to differ from the expected number: 1 when 0 is expected, otherwise
    // 0. So a key without an integer cannot pass by way of the fallback.
    const int value = prefs.GetInt(key, expected == 0 ? 1 : 0);
    if (value == expected && prefs.GetString(key, "\x01") == "\x01")
        context.Passed(what);
    else if (prefs.GetString(key, "\x01") != "\x01")
        context.Failed(what, "a string " + Quoted(shown(prefs.GetString(key))));
    else
        context.Failed(what, std::to_string(value));
}

// One URL with the prefix is enough to satisfy "request" and to fail "no_request".
void ExpectRequest(StepContext& context, bool wanted) {
    const std::string& prefix = Form(context, wanted ? "request" : "no_request");
    const auto& urls = context.recorder.SentUrls();
    auto match = std::find_if(urls.begin(), urls.end(), [&prefix](const std::string& url) {
        return StartsWith(url, prefix);
    });
    const std::string what = (wanted ? "a request to " : "no request to ") + prefix;
    // Being found and being wanted must agree. In the last branch wanted is false and the two
    // differ, so match is not end() and may be dereferenced.
    if ((match != urls.end()) == wanted)
        context.Passed(what);
    else if (wanted)
        context.Failed(what, Recent(urls, "no requests"));
    else
        context.Failed(what, Quoted(*match));
}

// Decides as ExpectRequest does, but the fragment may stand anywhere in a line; upper and lower
// case count.
void ExpectLog(StepContext& context, bool wanted) {
    const std::string& fragment = Form(context, wanted ? "log" : "no_log");
    const auto& lines = context.recorder.LogLines();
    auto match = std::find_if(lines.begin(), lines.end(), [&fragment](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    });
    const std::string what = (wanted ? "a log line with " : "no log line with ") + Quoted(fragment);
    if ((match != lines.end()) == wanted)
        context.Passed(what);
    else if (wanted)
        context.Failed(what, Recent(lines, "no log lines"));
    else
        context.Failed(what, Quoted(*match));
}

// Judges the lists of both "opened" and "browser". As only the start of a URL is compared, an
// expectation can leave out its tail, such as the query.
void ExpectUrl(StepContext& context, const char* key, const std::vector<std::string>& urls,
               const std::string& where) {
    const std::string& prefix = Form(context, key);
    const bool found = std::any_of(urls.begin(), urls.end(), [&prefix](const std::string& url) {
        return StartsWith(url, prefix);
    });
    const std::string what = where + " opened " + prefix;
    if (found)
        context.Passed(what);
    else
        context.Failed(what, Recent(urls, "nothing opened"));
}

void ExpectOpened(StepContext& context) {
    ExpectUrl(context, "opened", context.world.device.url_opener.Opened(), "the system");
}

// Reduces the pages to their URLs so that ExpectUrl can apply the same rule and wording to them.
void ExpectBrowser(StepContext& context) {
    std::vector<std::string> urls;
    for (const auto& page : context.world.device.browser.Pages())
        urls.push_back(page.url);
    ExpectUrl(context, "browser", urls, "the in-app browser");
}

void ExpectScene(StepContext& context) {
    const std::string& name = Form(context, "scene");
    std::vector<std::string> loaded;
    for (engine::Scene* scene : context.world.runtime.scenes().LoadedScenes())
        loaded.push_back(scene->name());
    const std::string what = "scene " + name + " loaded";
    // IsLoaded alone decides; the names gathered above serve the failure message.
    if (context.world.runtime.scenes().IsLoaded(name))
        context.Passed(what);
    else
        context.Failed(what, Recent(loaded, "no scene"));
}

// The key "trigger" holds the object and "name" the trigger: {"trigger": "Door", "name": "Open"}
// asks whether Open was fired on Door.
void ExpectTrigger(StepContext& context) {
    const std::string& name = Form(context, "trigger");
    const std::string& trigger = Form(context, "name");
    const std::string what = "trigger " + trigger + " on " + name;
    ObjectLookup found = FindObject(context.world.runtime.scenes(), name);
    if (!found.object) {
        context.Failed(what, found.problem);
        return;
    }
    std::vector<std::string> fired;
    for (const auto& record : context.recorder.Triggers()) {
        // Records are matched by the found object's own name, because the expectation may have
        // written an alias or a "Class.field" instead. Objects that share a name therefore share
        // their triggers here.
        if (record.object == found.object->name())
            fired.push_back(record.trigger);
    }
    if (std::find(fired.begin(), fired.end(), trigger) != fired.end())
        context.Passed(what);
    else
        context.Failed(what, Recent(fired, "no triggers"));
}

void ExpectVideo(StepContext& context) {
    const std::string& prefix = Form(context, "video");
    const auto& calls = context.world.device.video.Calls();
    const bool found = std::any_of(calls.begin(), calls.end(), [&prefix](const std::string& call) {
        return StartsWith(call, prefix);
    });
    const std::string what = "a video player call " + Quoted(prefix);
    if (found)
        context.Passed(what);
    else
        context.Failed(what, Recent(calls, "no calls"));
}

// Built at the first call and kept. The lambdas fix the flag for the pairs of forms that share one
// function; a new form needs an entry here to be reachable.
const std::map<std::string, std::function<void(StepContext&)>>& Checks() {
    static const std::map<std::string, std::function<void(StepContext&)>> checks = {
        {"active", [](StepContext& c) { ExpectActive(c, true); }},
        {"inactive", [](StepContext& c) { ExpectActive(c, false); }},
        {"text", ExpectText},
        {"pref", ExpectPref},
        {"request", [](StepContext& c) { ExpectRequest(c, true); }},
        {"no_request", [](StepContext& c) { ExpectRequest(c, false); }},
        {"log", [](StepContext& c) { ExpectLog(c, true); }},
        {"no_log", [](StepContext& c) { ExpectLog(c, false); }},
        {"opened", ExpectOpened},
        {"browser", ExpectBrowser},
        {"scene", ExpectScene},
        {"trigger", ExpectTrigger},
        {"video", ExpectVideo}};
    return checks;
}

}  // namespace

void RunExpectation(StepContext& context) {
    // The map is walked in alphabetical order and only the first form present is run: an
    // expectation with both "active" and "text" is checked for "active" alone. Companion keys such
    // as "equals" and "name" are not forms and select nothing.
    for (const auto& [form, check] : Checks()) {
        if (context.value().contains(form)) {
            check(context);
            return;
        }
    }
}

}  // namespace app
