#define PCRE2_CODE_UNIT_WIDTH 8
#include "leads/email_validator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <pcre2.h>

namespace leads {

namespace {

// The pattern backtracks in quadratic time over a long domain label, so a pasted wall of text
// would stall the frame. No deliverable address comes near these bounds (254 characters is the
// most a mail server takes), so longer texts are refused before matching.
constexpr std::size_t kMaxEmailBytes = 1024;
constexpr std::uint32_t kMatchLimit = 200000;

std::atomic<std::size_t> longest_matched{0};

void NoteMatched(std::size_t bytes) {
    std::size_t longest = longest_matched.load(std::memory_order_relaxed);
    while (bytes > longest &&
           !longest_matched.compare_exchange_weak(longest, bytes, std::memory_order_relaxed)) {
    }
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

const pcre2_code& CompiledPattern() {
    static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* compiled = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(kMatchEmailPattern.data()), kMatchEmailPattern.size(),
            PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
        if (compiled == nullptr) {
            throw std::logic_error("e-mail pattern does not compile (error " +
                                   std::to_string(error) + " at " + std::to_string(offset) + ")");
        }
        return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
    }();
    return *code;
}

pcre2_match_context* BoundedMatching() {
    static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
        pcre2_match_context* made = pcre2_match_context_create(nullptr);
        if (made == nullptr) {
            throw std::bad_alloc();
        }
        pcre2_set_match_limit(made, kMatchLimit);
        return std::unique_ptr<pcre2_match_context, MatchContextDeleter>(made);
    }();
    return context.get();
}

}  // namespace

bool ValidateEmail(std::string_view email) {
    if (email.empty() || email.size() > kMaxEmailBytes) {
        return false;
    }
    const pcre2_code& code = CompiledPattern();
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(&code, nullptr));
    if (!data) {
        throw std::bad_alloc();
    }
    NoteMatched(email.size());
    // Anchored at both ends: the whole text must be the match. Invalid UTF-8 and an exhausted
    // match limit come back as negative codes and count as "does not match".
    const int rc = pcre2_match(&code, reinterpret_cast<PCRE2_SPTR>(email.data()), email.size(), 0,
                               PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get(), BoundedMatching());
    return rc > 0;
}

std::size_t LongestEmailMatched() {
    return longest_matched.load(std::memory_order_relaxed);
}

}  // namespace leads
