#pragma once
// The scripted web client for tests and scenarios. A route table says what each URL answers
// (status, body, a delay on the virtual clock or in frames, or a transport failure); every
// request is recorded in sending order, byte for byte as the app made it.
//
//   platform::SimWeb web(clock);                     // clock: the runtime's virtual time
//   web.Route(url, {.status = 200, .body = R"({"error_code":200})"});
//   web.RoutePrefix("https://share.example/", {.status = 404});
//   web.Route(other, {.transport_error = "Couldn't connect to server"});
//   ... run frames ...
//   web.Requests()[0].url / .form / .headers
//
// Matching: an exact route beats a prefix route, the longest prefix wins, and a later route
// for the same key replaces the earlier one. A request no route matches answers 404 and is
// listed in UnmatchedUrls(). Replies arrive in Pump(), never inside the call that sent the
// request: at the earliest in the next frame, and not before `delay_seconds` of virtual time.
// Downloads write the reply body to the file on success (nothing on failure).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services.h"
#include "platform/web.h"

namespace platform {

struct SimReply {
    int status = 200;
    std::string body{};
    double delay_seconds = 0.0;     // virtual seconds after sending
    int delay_frames = 1;           // pumps after sending (at least 1)
    std::string transport_error{};  // non-empty: no reply, the request fails with this text
    bool timed_out = false;         // with transport_error: the failure was a deadline
};

struct SimWebRecord {
    int id = 0;
    WebMethod method = WebMethod::Get;
    std::string url{};  // as sent (unsafe bytes percent-encoded)
    NameValues headers{};
    NameValues form{};  // the real values, "password" included: tests assert them
    std::filesystem::path download_to{};
    double sent_at = 0.0;
};

using SimRouteHandler = std::function<SimReply(const SimWebRecord&)>;

class SimWeb final : public Web, public engine::Pumpable {
  public:
    // `clock` gives the virtual time in seconds; without one, delays count frames only.
    explicit SimWeb(std::function<double()> clock = nullptr);

    void Route(std::string_view url, SimReply reply);
    void RoutePrefix(std::string_view prefix, SimReply reply);
    // The reply is computed when the request is sent (e.g. from its form fields).
    void RouteHandler(std::string_view prefix, SimRouteHandler handler);
    void ClearRoutes();

    void Pump() override;

    const std::vector<SimWebRecord>& Requests() const { return requests_; }
    std::vector<SimWebRecord> RequestsTo(std::string_view url_prefix) const;
    const std::vector<std::string>& UnmatchedUrls() const { return unmatched_; }
    void ClearRequests();
    int PendingCount() const { return static_cast<int>(pending_.size()); }

  protected:
    void Begin(std::shared_ptr<WebRequestState> state) override;

  private:
    struct Pending {
        std::shared_ptr<WebRequestState> state;
        SimReply reply;
        double sent_at = 0.0;
        long sent_frame = 0;
    };

    SimReply Answer(const SimWebRecord& record);
    void Deliver(Pending& pending);
    double Now() const { return clock_ ? clock_() : 0.0; }

    std::function<double()> clock_;
    std::map<std::string, SimRouteHandler, std::less<>> exact_;
    std::map<std::string, SimRouteHandler, std::less<>> prefixes_;
    std::vector<SimWebRecord> requests_;
    std::vector<std::string> unmatched_;
    std::vector<Pending> pending_;
    long frame_ = 0;
};

}  // namespace platform
