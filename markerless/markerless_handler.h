#pragma once
// MarkerlessHandler: the controller of the markerless scene. It fetches the catalogue of 3D
// models and fills the grid, fetches the picked model's bundle through the downloader and
// puts the model, hidden, under the placement content, asks for the model's marker info, and
// runs the scene's buttons: lock and unlock, close the model, back to the scanner.
//
// Touches: its scene references, AssetDownloader::Instance, PlaneManager::Instance (and its
// static isLocked; its Placed() event calls OnMarkerPlaced), ProductPlacement::Instance's
// indicators, AppManager::Instance->markerInfo, CallInOptInController::Instance, the web client,
// the image loader (through the cells), the scene manager. Files: markerless_handler.cpp (start,
// catalogue, grid), markerless_handler_placement.cpp (pick, download, marker info, lock, close,
// reset, back).

#include <string>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/subscription.h"
#include "formats/records.h"

class MarkerlessHandler : public engine::Component {
  public:
    static engine::Ref<MarkerlessHandler> Instance;
    static int MARKERLESS_COUNT;

    // --- catalogue ---
    MarkerlessData markerlessData;
    engine::Ref<engine::GameObject> panel_Markerles;
    engine::Ref<engine::Animator> panel_MarkerlesAnimator;  // "Show", "Hide"
    engine::Ref<engine::GameObject> panel_Loading;
    engine::Ref<engine::Animator> HeaderAnimator;  // "show", "hide"
    engine::Ref<engine::GameObject> _Content;      // parent of the cells
    engine::Ref<engine::GameObject> Container;     // carries MarkerlessMenuColumnManager
    engine::Template prfbMarkerless;               // one cell, carrying a CellMarkerless
    engine::Ref<engine::GameObject> btnGallery;
    std::string imagePath;

    // --- placement ---
    std::string selectedMarker;
    float selectedScale = 1.0f;
    engine::Ref<engine::GameObject> spawnPos;  // the placement content
    engine::Ref<engine::GameObject> objAR;     // the model on the floor, if any
    engine::Ref<engine::GameObject> textMesh;
    engine::Ref<engine::GameObject> btnLock;
    engine::Ref<engine::GameObject> btnUnlock;
    engine::Ref<engine::GameObject> blackOut;
    engine::Ref<engine::Animator> blackOutAnimator;  // "Show"

    engine::Routine GetMarkerless();
    void FillScroll();

    void BtnOnSelect(Markerless markerless);
    void OnDownload(engine::GameObject& obj);
    engine::Routine GetMarkerInfo(std::string marker);
    void OnMarkerPlaced();
    void DisableText();
    void BtnLock();
    void closeBtn();
    void ResetMarker();
    void BtnBack();
    engine::Routine GoingBack();
    engine::Routine Unload(std::string scene);

  protected:
    void Awake() override;
    void Start() override;

  private:
    void ScaleDragThresholdToScreen();
    void SetGalleryShown(bool shown);
    engine::Routine DisableTextLater();

    engine::Subscription placed_;
};
