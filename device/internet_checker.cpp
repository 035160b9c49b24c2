/*
 * Keeps an alert panel in step with the reachability service. Awake configures the service,
 * subscribes to status changes and starts the periodic probes; Start subscribes to finished probes
 * and asks for one at once. Both signals lead to ParseStatus, which sets the text and the panel
 * from the current status, so handling the same result twice ends in the same display.
 */
#include "device/internet_checker.h"

#include "engine/runtime.h"
#include "platform/reachability.h"

engine::Ref<InternetChecker> InternetChecker::Instance;

namespace {

constexpr double kProbeIntervalSeconds = 10.0;
constexpr double kProbeTimeoutSeconds = 10.0;

}  // namespace

void InternetChecker::Awake() {
    Instance = *this;
    runtime().scenes().DontDestroyOnLoad(gameObject());
    auto& reachability = Service<platform::Reachability>();
    reachability.Configure({.interval_seconds = kProbeIntervalSeconds,
                            .timeout_seconds = kProbeTimeoutSeconds,
                            .log_output = false});
    // The callback holds a Ref and tests it before use instead of relying on a bare this.
    const engine::Ref<InternetChecker> self(*this);
    status_subscription_ = reachability.StatusChanged().Add("InternetChecker.ParseStatus",
                                                            [self](platform::ReachabilityStatus) {
                                                                if (self)
                                                                    self->ParseStatus();
                                                            });
    reachability.StartPeriodicProbing();
}

void InternetChecker::Start() {
    runtime().scenes().DontDestroyOnLoad(gameObject());
    auto& reachability = Service<platform::Reachability>();
    const engine::Ref<InternetChecker> self(*this);
    // Subscribed before ProbeNow, so that the result of that first probe reaches ParseStatus.
    probe_subscription_ = reachability.ProbeFinished().Add("InternetChecker.ParseStatus",
                                                           [self](platform::ReachabilityStatus) {
                                                               if (self)
                                                                   self->ParseStatus();
                                                           });
    reachability.ProbeNow();
}

void InternetChecker::ParseStatus() {
    // Asks the service for its status; the value passed to the callbacks is ignored.
    if (Service<platform::Reachability>().Status() == platform::ReachabilityStatus::Reachable)
        InternetAvailable();
    else
        InternetIsNotAvailable();
}

void InternetChecker::InternetAvailable() {
    panel_Alert->SetActive(false);
}

void InternetChecker::InternetIsNotAvailable() {
    ShowMsg("No Network Connectivity");
}

void InternetChecker::ShowMsg(const std::string& message) {
    // The text is set before the panel is activated, so the panel does not appear with an old
    // message.
    txtDiscription->SetText(message);
    panel_Alert->SetActive(true);
}
