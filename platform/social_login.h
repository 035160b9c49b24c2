#pragma once
// The social-network login used by sign-up: initialise (with a callback when done and one
// when the app is hidden or shown behind the login dialog), log in with read permissions,
// and query the reader's profile from the network's graph. Callbacks run on the main thread,
// never inside the call that started them, each inside the failure boundary (a callback that
// throws writes one error line and the frame goes on).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SocialLoginResult {
    std::string raw_result{};  // the network's raw reply; "" when cancelled or failed
    std::string error{};
};

struct SocialGraphResult {
    std::string json{};  // a JSON object of profile fields; "" on failure
    std::string error{};
};

class SocialLogin {
  public:
    virtual ~SocialLogin() = default;
    virtual void Initialize(std::function<void()> on_initialized,
                            std::function<void(bool app_shown)> on_hide_app) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void LogInWithReadPermissions(std::vector<std::string> permissions,
                                          std::function<void(const SocialLoginResult&)> done) = 0;
    // GET of a graph query, e.g. "me?fields=id,name,first_name,email,last_name".
    virtual void GraphGet(std::string_view query,
                          std::function<void(const SocialGraphResult&)> done) = 0;
};

}  // namespace platform
