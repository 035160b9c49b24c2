/*
 * Starts the markerless scene and fills its model grid. Awake publishes the handler and subscribes
 * to the placement signal, Start prepares the thumbnail folder and drag threshold, then launches
 * the catalogue request and resets the placement. The reply is parsed into markerlessData, from
 * which FillScroll rebuilds the cells, so the grid follows that one member.
 */
#include "markerless/markerless_handler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/static_resets.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "markerless/cell_markerless.h"
#include "markerless/markerless_menu_column_manager.h"
#include "markerless/plane_manager.h"
#include "platform/device.h"
#include "platform/settings.h"
#include "platform/web.h"

engine::Ref<MarkerlessHandler> MarkerlessHandler::Instance;
int MarkerlessHandler::MARKERLESS_COUNT = 0;

namespace {
const engine::StaticReset kResetMarkerlessCount([] { MarkerlessHandler::MARKERLESS_COUNT = 0; });
}  // namespace

void MarkerlessHandler::Awake() {
    Instance = *this;
    // The placement controller's first placement after a reset; the handler loaded last acts.
    placed_ = PlaneManager::Placed().Add([this] {
        // Placed() is one static signal shared by every handler, so without this check an earlier
        // handler that is still subscribed would react as well.
        if (Instance.TryGet() == this)
            OnMarkerPlaced();
    });
}

void MarkerlessHandler::Start() {
    ScaleDragThresholdToScreen();
    imagePath = (Service<platform::Settings>().DataDir() / "Thumbnails").string();
    std::error_code failed;
    std::filesystem::create_directories(imagePath, failed);
    if (failed)
        engine::LogError("Cannot create " + imagePath + ": " + failed.message());
    const auto* loading = panel_Loading->GetComponent<engine::ui::RectTransform>();
    engine::Log("panel_Loading width = " +
                core::FormatFloat(loading ? loading->sizeDelta.x : 0.0f));
    HeaderAnimator->SetTrigger("show");
    StartCoroutine(GetMarkerless());
    // PlaneManager::Instance, which this uses, is assigned in PlaneManager::Awake, so the call
    // belongs in Start and not in Awake.
    ResetMarker();
}

// Treats the configured threshold as meant for 160 dpi and only ever raises it. With a threshold
// of 10, 320 dpi gives 20, while 120 dpi gives 7 after truncation and the 10 stays. A reported dpi
// of 0 also leaves it unchanged.
void MarkerlessHandler::ScaleDragThresholdToScreen() {
    auto* events = runtime().scenes().FindObjectOfType<engine::ui::EventSystem>();
    if (!events)
        return;
    const int threshold = events->pixelDragThreshold;
    const float scaled =
        Service<platform::Device>().ScreenDpi() * static_cast<float>(threshold) / 160.0f;
    events->pixelDragThreshold = std::max(threshold, static_cast<int>(scaled));
}

engine::Routine MarkerlessHandler::GetMarkerless() {
    panel_Loading->SetActive(true);
    auto request = Service<platform::Web>().Get(core::Query(core::ApiUrl("getMarkerless.php"))
                                                    .Add("rebrandID", Constant::REBRAND_ID)
                                                    .Take());
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
    markerlessData = ReadMarkerlessData(request.Text()).Value();
    FillScroll();
    SetGalleryShown(false);
}

void MarkerlessHandler::FillScroll() {
    // Inactive cells are included so that a refill leaves none of the old ones behind.
    for (auto* cell :
         _Content->GetComponentsInChildren<CellMarkerless>(engine::IncludeInactive::Yes))
        engine::Destroy(cell->gameObject());
    const auto& items = markerlessData.list.markerless;
    MARKERLESS_COUNT = static_cast<int>(items.size());
    Container->RequireComponent<MarkerlessMenuColumnManager>().updateContainerHeight(
        MARKERLESS_COUNT);
    for (const Markerless& item : items) {
        engine::GameObject& made = engine::Instantiate(prfbMarkerless, _Content->transform());
        made.RequireComponentInChildren<CellMarkerless>(engine::IncludeInactive::Yes).Init(item);
    }
    panel_Loading->SetActive(false);
    HeaderAnimator->SetTrigger("show");
}
