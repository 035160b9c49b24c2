/*
 * Turns each call into a queued closure holding the caller's callback. The scripted fields are
 * read when the closure runs, so a test may still change an answer between the call and the next
 * Pump. Closures run in call order, but nothing demands initialising first: a login or query is
 * answered either way.
 */
#pragma once
// The simulated social login: the test scripts whether initialising works, what a login
// returns and what the profile query answers; callbacks run on the next Pump, each inside the
// failure boundary. Every call is recorded (the permissions asked for, the graph queries).

#include <functional>
#include <string>
#include <vector>

#include "engine/failure_boundary.h"
#include "engine/services.h"
#include "platform/social_login.h"

namespace platform {

class SimSocialLogin final : public SocialLogin, public engine::Pumpable {
  public:
    bool initialize_succeeds = true;
    bool logged_in = false;
    SocialLoginResult login_result{R"({"access_token":"sim-token"})", ""};
    SocialGraphResult graph_result{
        R"({"id":"1","name":"Ann Lee","first_name":"Ann","last_name":"Lee","email":"ann@example.com"})",
        ""};

    // Filled at the time of the call, before any Pump, with one entry per login attempt.
    std::vector<std::vector<std::string>> login_permissions;
    std::vector<std::string> graph_queries;

    void Initialize(std::function<void()> on_initialized,
                    std::function<void(bool)> on_hide_app) override {
        on_hide_app_ = std::move(on_hide_app);
        queued_.push_back([this, done = std::move(on_initialized)] {
            // Set before the callback so that it can ask IsInitialized(). The callback runs even
            // when initialising is scripted to fail, so that question is the only way to tell.
            initialized_ = initialize_succeeds;
            if (done)
                engine::Guarded("SocialLogin.Initialize", "", done);
        });
    }
    bool IsInitialized() const override { return initialized_; }
    bool IsLoggedIn() const override { return logged_in; }
    void LogInWithReadPermissions(std::vector<std::string> permissions,
                                  std::function<void(const SocialLoginResult&)> done) override {
        login_permissions.push_back(std::move(permissions));
        queued_.push_back([this, done = std::move(done)] {
            // A non-empty raw_result is what counts as success. An empty one leaves the flag
            // alone, so a failed second login does not log out an earlier one.
            if (!login_result.raw_result.empty())
                logged_in = true;
            if (done)
                engine::Guarded("SocialLogin.LogInWithReadPermissions", "",
                                [&] { done(login_result); });
        });
    }
    void GraphGet(std::string_view query,
                  std::function<void(const SocialGraphResult&)> done) override {
        graph_queries.emplace_back(query);
        queued_.push_back([this, done = std::move(done)] {
            if (done)
                engine::Guarded("SocialLogin.GraphGet", "", [&] { done(graph_result); });
        });
    }
    void Pump() override {
        // The queue is moved out first because a callback may make another call, which appends to
        // queued_ and would upset a loop over it. Such a call waits for the next Pump: a GraphGet
        // made from a login callback is answered one Pump later.
        auto due = std::move(queued_);
        queued_.clear();
        for (auto& callback : due)
            callback();
    }

  private:
    bool initialized_ = false;
    std::function<void(bool)> on_hide_app_;
    std::vector<std::function<void()>> queued_;
};

}  // namespace platform
