/*
 * Fetches the device position in a coroutine and stores it in latitude and longitude for others to
 * read. Start, a focus change and StartingLocation each launch an independent attempt, and
 * attempts share only the location service and these two fields. One that times out or fails
 * leaves the previous values standing.
 */
#include "device/location_handler.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/location.h"

engine::Ref<LocationHandler> LocationHandler::Instance;

namespace {

constexpr float kStartDelaySeconds = 3.0f;
constexpr float kCheckIntervalSeconds = 1.0f;
constexpr int kCheckBudget = 20;

}  // namespace

void LocationHandler::Awake() {
    Instance = *this;
}

void LocationHandler::Start() {
    Instance = *this;
    runtime().scenes().DontDestroyOnLoad(gameObject());
    StartCoroutine(StartLocationService());
}

void LocationHandler::OnApplicationFocus(bool /*focused*/) {
    StartCoroutine(StartLocationService());
}

void LocationHandler::StartingLocation() {
    // Must come before StartCoroutine, which refuses to start a routine on an inactive object.
    gameObject().SetActive(true);
    runtime().scenes().DontDestroyOnLoad(gameObject());
    StartCoroutine(StartLocationService());
}

engine::Routine LocationHandler::StartLocationService() {
    co_await engine::WaitForSeconds(kStartDelaySeconds);
    auto& location = Service<platform::Location>();
    location.Start();
    // With the starting delay, an attempt gives up about 3 + 20 * 1 = 23 s after it began.
    int budget = kCheckBudget;
    while (location.Status() == platform::LocationStatus::Initializing && budget > 0) {
        co_await engine::WaitForSeconds(kCheckIntervalSeconds);
        --budget;
    }
    if (budget <= 0) {
        engine::Log("Timed out");
        co_return;
    }
    if (location.Status() == platform::LocationStatus::Failed) {
        engine::Log("Unable to determine device location");
        co_return;
    }
    const platform::LocationReading reading = location.LastReading();
    latitude = reading.latitude;
    longitude = reading.longitude;
}
