/*
 * Appends a reply's social groups to the caller's three lists. After the parse and the checks on
 * "socialData", each group is first read whole into a local array and only then pushed, which
 * keeps the lists in step. SocialLists is passed by value but holds references, so the pushes
 * reach the caller's vectors.
 */
#include "formats/social_groups.h"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "formats/reply_json.h"

namespace {

using nlohmann::json;

// A boolean, null, array or object gives nullopt, which the caller reports just like a missing
// member.
std::optional<std::string> ValueText(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return value.dump();  // integers as plain digits, floats as their shortest decimal text
    }
    return std::nullopt;
}

// The is_string() test must come first, as get_ref throws on another type.
bool IsNoSocialData(const json& social) {
    return social.is_null() || (social.is_string() && social.get_ref<const std::string&>().empty());
}

}  // namespace

ReadOutcome ReadSocialLists(std::string_view reply_text, SocialLists lists) {
    auto tree = core::ParseReplyJson(reply_text);
    if (!tree) {
        return ReadOutcome::Failure(tree.Error());
    }
    if (!tree->is_object()) {
        return ReadOutcome::Failure("reply is " + std::string(core::KindName(*tree)) +
                                    ", expected a JSON object");
    }
    auto social_it = tree->find("socialData");
    if (social_it == tree->end() || IsNoSocialData(*social_it)) {
        return ReadOutcome::Success();
    }
    const json& social = *social_it;
    if (!social.is_object()) {
        return ReadOutcome::Failure("reply member \"socialData\" is " +
                                    std::string(core::KindName(social)) + ", expected an object");
    }

    // The order fixes the meaning of texts[0], texts[1] and texts[2] below.
    constexpr std::array<std::string_view, 3> kValues = {"platformID", "platform", "socialURL"};
    // Names are counted, not iterated: "group1" with "group3" has size 2, so "group2" is sought
    // and the reading fails. An empty object skips the loop and succeeds.
    for (std::size_t i = 1; i <= social.size(); ++i) {
        const std::string name = "group" + std::to_string(i);
        auto group = social.find(name);
        if (group == social.end() || !group->is_object()) {
            return ReadOutcome::Failure("reply member \"socialData." + name +
                                        "\" is missing or not an object");
        }
        std::array<std::string, 3> texts;
        for (std::size_t k = 0; k < kValues.size(); ++k) {
            auto value = group->find(kValues[k]);
            std::optional<std::string> text;
            if (value != group->end()) {
                text = ValueText(*value);
            }
            if (!text) {
                return ReadOutcome::Failure("reply member \"socialData." + name + "." +
                                            std::string(kValues[k]) +
                                            "\" is missing or not a string or number");
            }
            texts[k] = std::move(*text);
        }
        lists.platform_ids.push_back(std::move(texts[0]));
        lists.platforms.push_back(std::move(texts[1]));
        lists.urls.push_back(std::move(texts[2]));
    }
    return ReadOutcome::Success();
}
