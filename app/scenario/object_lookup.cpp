/*
 * Turns a name from a scenario into a live object or a list of bound operations, or into a
 * sentence saying why there is none. FindObject tries controller fields, scene aliases, "NAME#N"
 * and plain object names in that order, and the first that recognises the name settles the answer,
 * even if that answer is a problem. When nothing matches, the names known to the scenes are ranked
 * by edit distance and the closest are added to the message. Nothing is kept between calls, so a
 * result reflects the scenes at that moment.
 */
#include "app/scenario/object_lookup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <tuple>

#include "engine/scene.h"

namespace app {
namespace {

// "NAME#N": the N-th (from 1) of the objects named NAME, in scene order; 0 when the name has
// no such suffix.
std::size_t OrdinalOf(std::string_view alias_or_name, std::string_view& name) {
    // The last '#' counts, so "a#b#2" means the second object named "a#b".
    const auto hash = alias_or_name.rfind('#');
    if (hash == std::string_view::npos || hash + 1 == alias_or_name.size())
        return 0;
    const std::string_view digits = alias_or_name.substr(hash + 1);
    std::size_t ordinal = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), ordinal);
    // The whole suffix must be a number: "cell#2x", "cell#-1", "cell#0" and a number too large for
    // size_t all give 0. `name` is written only on success, so a caller must not use it after a 0.
    if (error != std::errc() || end != digits.data() + digits.size() || ordinal == 0)
        return 0;
    name = alias_or_name.substr(0, hash);
    return ordinal;
}

// The ordinal must be at least 1, which OrdinalOf ensures; 0 would index before the first element.
// With three objects, 3 gives named[2] and 4 gives a problem that states the count.
ObjectLookup FindNth(const engine::SceneManager& scenes, std::string_view name,
                     std::size_t ordinal) {
    auto named = scenes.FindObjectsByName(name);
    if (ordinal <= named.size())
        return {named[ordinal - 1], ""};
    return {nullptr, "no object '" + std::string(name) + "' number " + std::to_string(ordinal) +
                         " (there are " + std::to_string(named.size()) + ")"};
}

// nullopt means that the name is no field and the search may go on. A known field that holds no
// object still returns a lookup, with the reason in `problem`, and that ends the search.
std::optional<ObjectLookup> FromField(const engine::SceneManager& scenes, std::string_view name) {
    const auto reading = scenes.fields().Read(name);
    if (!reading)
        return std::nullopt;
    switch (reading->state) {
        case engine::FieldState::Holds:
            return ObjectLookup{reading->object, ""};
        case engine::FieldState::Empty:
            return ObjectLookup{nullptr, std::string(name) + " is empty (not built yet)"};
        case engine::FieldState::Destroyed:
            return ObjectLookup{nullptr,
                                std::string(name) + " is empty (its object has been destroyed)"};
        case engine::FieldState::OwnerGone:
            return ObjectLookup{nullptr, std::string(name) + ": its controller has been destroyed"};
    }
    return std::nullopt;
}

char Lower(char c) {
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Levenshtein distance, case ignored, in a single row: after round i, row[j] is the distance
// between the first i characters of `a` and the first j of `b`. For "ab" and "b" the row goes from
// [0, 1] to [1, 1] to [2, 1], so the result is 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value has to be saved before row[j] is overwritten; it becomes the diagonal
            // of the next column.
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "Class.field" compared by its field part too, so "panel_loading" finds
// "AppManager.panel_Loading".
std::size_t Distance(std::string_view wanted, std::string_view name) {
    std::size_t best = EditDistance(wanted, name);
    const auto dot = name.find('.');
    // The field part counts only when the wanted name has no dot itself. For "panel_loading" the
    // whole of "AppManager.panel_Loading" is 11 edits away and the field part 0.
    if (dot != std::string_view::npos && wanted.find('.') == std::string_view::npos)
        best = std::min(best, EditDistance(wanted, name.substr(dot + 1)));
    return best;
}

}  // namespace

ObjectLookup FindObject(const engine::SceneManager& scenes, std::string_view alias_or_name) {
    // A field comes first and is final, so an empty field reports its state instead of falling
    // through to an object that happens to have the same name.
    if (auto field = FromField(scenes, alias_or_name))
        return *field;
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        if (engine::GameObject* found = scene->FindAlias(alias_or_name))
            return {found, ""};
    }
    // Tried after the aliases, so an alias that itself ends in "#2" is found as written. `base` is
    // a view into the caller's text and is set when the ordinal is not 0.
    std::string_view base;
    if (const std::size_t ordinal = OrdinalOf(alias_or_name, base))
        return FindNth(scenes, base, ordinal);
    auto named = scenes.FindObjectsByName(alias_or_name);
    if (named.size() == 1)
        return {named.front(), ""};
    const std::string name(alias_or_name);
    if (named.empty())
        return {nullptr, "no object '" + name + "' in the loaded scenes" +
                             DidYouMean(name, ObjectNames(scenes))};
    // Several objects with one name are refused rather than resolved to the first, so the scenario
    // has to say which one it means.
    return {nullptr, std::to_string(named.size()) + " objects named '" + name +
                         "'; name it as \"Class.field\" or \"" + name + "#N\" (the N-th)"};
}

std::vector<std::function<void()>> FindOperations(const engine::SceneManager& scenes,
                                                  std::string_view name) {
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        auto found = scene->FindOperations(name);
        // Operations of later scenes are not merged in: the first scene with a match supplies the
        // whole list.
        if (!found.empty())
            return found;
    }
    return {};
}

std::string NoOperation(const engine::SceneManager& scenes, std::string_view name) {
    return "no operation '" + std::string(name) + "' is bound in the loaded scenes" +
           DidYouMean(name, OperationNames(scenes));
}

std::vector<std::string> NearestNames(std::string_view wanted,
                                      const std::vector<std::string>& names) {
    // A likely typo: a third of the name's letters at most, and never the whole of it.
    const std::size_t limit = std::max<std::size_t>(1, wanted.size() / 3);
    // `name` points into the caller's list, which stays unchanged while the entries are sorted;
    // the strings are copied only for the names returned.
    struct Near {
        std::size_t distance;
        std::size_t whole_distance;  // ties go to the name written most alike as a whole
        const std::string* name;
    };
    std::vector<Near> near;
    for (const std::string& name : names) {
        const std::size_t distance = Distance(wanted, name);
        // A wanted name of 13 characters allows 4 edits, one of two characters allows 1.
        if (distance <= limit)
            near.push_back({distance, EditDistance(wanted, name), &name});
    }
    // For "panel", both "panel" and "A.panel" have distance 0, but their whole distances are 0 and
    // 2, so "panel" comes first. Names equal in both keep the order of the list.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
        return std::tie(a.distance, a.whole_distance) < std::tie(b.distance, b.whole_distance);
    });
    std::vector<std::string> nearest;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i)
        nearest.push_back(*near[i].name);
    return nearest;
}

std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names) {
    const auto nearest = NearestNames(wanted, names);
    if (nearest.empty())
        return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        // The last name is joined with "or", those before it with a comma; with two names the
        // comma does not occur.
        if (i > 0)
            text += i + 1 == nearest.size() ? " or " : ", ";
        text += nearest[i];
    }
    return text + "?";
}

// The set drops duplicates and sorts, which also fixes the order of suggestions that are equally
// near. Objects sharing a name appear once, so a listed name may still need "#N".
std::vector<std::string> ObjectNames(const engine::SceneManager& scenes) {
    std::set<std::string> names;
    for (const std::string& name : scenes.fields().Names())
        names.insert(name);
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        for (const std::string& alias : scene->AliasNames())
            names.insert(alias);
    }
    for (engine::GameObject* object : scenes.AllObjects())
        names.insert(object->name());
    return {names.begin(), names.end()};
}

std::vector<std::string> OperationNames(const engine::SceneManager& scenes) {
    std::set<std::string> names;
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        for (const std::string& name : scene->OperationNames())
            names.insert(name);
    }
    return {names.begin(), names.end()};
}

}  // namespace app
