// MarkerlessHandler: picking a model, its arrival, its marker info, lock, close, reset, back.
#include <exception>

#include "content3d/asset_downloader.h"
#include "content3d/model_instance.h"
#include "core/constant.h"
#include "core/scanner_link.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/button.h"
#include "formats/cleaned_name.h"
#include "leads/call_in_opt_in_controller.h"
#include "markerless/markerless_handler.h"
#include "markerless/plane_manager.h"
#include "markerless/product_placement.h"
#include "markerless/utility_helper.h"
#include "platform/device.h"
#include "platform/web.h"

// Drops the current model and starts the download of the picked one. OnDownload receives only the
// loaded object, so the marker name and scale are left in members for it to read. The cleaned name
// goes into the URL, while selectedMarker keeps the catalogue's own spelling for the marker info
// request.
void MarkerlessHandler::BtnOnSelect(Markerless markerless) {
    if (auto* model = objAR.TryGet())
        engine::Destroy(*model);
    const std::string name = core::CleanedName(markerless.assetbundle);
    selectedMarker = markerless.assetbundle;
    selectedScale = markerless.scale;
    AssetDownloader::Instance->DownloadAssets(
        core::ContentFileUrl("assetbundle_android/2019/" + name), name,
        [self = engine::Ref<MarkerlessHandler>(*this)](engine::GameObject& obj) {
            self->OnDownload(obj);
        },
        markerless.assetbundle);
    HeaderAnimator->SetTrigger("hide");
    panel_Markerles->SetActive(false);
}

// Copies the loaded model into this scene, hangs it under the placement content and keeps it
// invisible until a tap places it. The marker info request starts only now, once there is a model
// to show.
void MarkerlessHandler::OnDownload(engine::GameObject& obj) {
    panel_Markerles->SetActive(false);
    engine::Log("Downloaded");
    engine::GameObject& model = content3d::CopyModel(obj, gameObject().scene(), nullptr);
    model.transform().SetPosition(glm::vec3(0.0f));
    // glm takes w first, so this is the identity rotation.
    model.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    objAR = model;
    // The world pose is not kept, so the local values set next decide where the model sits
    // relative to the content. Setting them before this step would not guarantee that.
    model.transform().SetParent(&spawnPos->transform(), engine::KeepWorldPose::No);
    model.transform().SetLocalPosition(glm::vec3(0.0f));
    model.transform().SetLocalEulerAngles(glm::vec3(0.0f));
    model.transform().SetLocalScale(glm::vec3(selectedScale));
    // PlaneManager::HandleTap turns these components back on across the whole placement content,
    // which includes this model.
    UtilityHelper::EnableRendererColliderCanvas(model, false);
    SetGalleryShown(true);
    StartCoroutine(GetMarkerInfo(selectedMarker));
    panel_Loading->SetActive(false);
}

// Takes the marker by value because the coroutine suspends at the request and must still own the
// name when it resumes. A failed reply ends it early and leaves the shared markerInfo as it was.
engine::Routine MarkerlessHandler::GetMarkerInfo(std::string marker) {
    const std::string url = core::Query(core::ApiUrl("get-marker-info.php"))
                                .Add("marker_name", marker)
                                .Add("ud_id", Service<platform::Device>().UniqueId())
                                .Add("rebrand_id", "0")
                                .Add("t", core::RandomT())
                                .Take();
    engine::Log(url);
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
    MarkerInfoRef info = ReadMarkerInfo(request.Text()).Value();
    // The info is stored under the name that was asked for, whatever the reply carried in this
    // field.
    info->assets_name = marker;
    ScannerLink::Target().markerInfo = info;
}

// Each new placement starts unlocked, with the lock button on offer and the text shown for five
// seconds.
void MarkerlessHandler::OnMarkerPlaced() {
    engine::Log("Placed...");
    textMesh->SetActive(true);
    StartCoroutine(DisableTextLater());
    btnLock->SetActive(true);
    btnUnlock->SetActive(false);
    PlaneManager::isLocked = false;
}

engine::Routine MarkerlessHandler::DisableTextLater() {
    co_await engine::WaitForSeconds(5.0f);
    DisableText();
}

void MarkerlessHandler::DisableText() {
    textMesh->SetActive(false);
}

// One toggle serves both buttons, and the visible one names the available action: going from
// unlocked to locked hides btnLock and shows btnUnlock.
void MarkerlessHandler::BtnLock() {
    PlaneManager::isLocked = !PlaneManager::isLocked;
    btnLock->SetActive(!PlaneManager::isLocked);
    btnUnlock->SetActive(PlaneManager::isLocked);
    if (PlaneManager::isLocked) {
        // Locking in the middle of a drag could leave an indicator on screen, since
        // ProductPlacement is idle while locked. Unlocking does not bring them back here.
        ProductPlacement::Instance->m_TranslationIndicator->SetActive(false);
        ProductPlacement::Instance->m_RotationIndicator->SetActive(false);
    }
}

// Removes the model and reopens the catalogue without calling ResetScene, so the anchor and the
// lock state stay as they are.
void MarkerlessHandler::closeBtn() {
    if (auto* model = objAR.TryGet())
        engine::Destroy(*model);
    HeaderAnimator->SetTrigger("show");
    panel_Markerles->SetActive(true);
    CallInOptInController::Instance->SetMarkerInfoMarkerLess(ScannerLink::Target().markerInfo);
}

void MarkerlessHandler::ResetMarker() {
    PlaneManager::Instance->ResetScene();
    panel_Markerles->SetActive(true);
    panel_MarkerlesAnimator->SetTrigger("Show");
    SetGalleryShown(false);
    textMesh->SetActive(false);
    btnLock->SetActive(false);
    btnUnlock->SetActive(false);
    HeaderAnimator->SetTrigger("show");
    // ResetScene does not touch the lock flag, so it is cleared here. If it stayed true, HandleTap
    // would ignore the next placement tap.
    PlaneManager::isLocked = false;
}

void MarkerlessHandler::SetGalleryShown(bool shown) {
    if (auto* button = btnGallery->GetComponent<engine::ui::Button>())
        button->interactable = shown;
    btnGallery->SetActive(shown);
}

void MarkerlessHandler::BtnBack() {
    HeaderAnimator->SetTrigger("hide");
    panel_MarkerlesAnimator->SetTrigger("Hide");
    blackOut->SetActive(true);
    blackOutAnimator->SetTrigger("Show");
    StartCoroutine(GoingBack());
}

// The wait gives the blackout animation time to cover the view before the content is reset and the
// scene changes.
engine::Routine MarkerlessHandler::GoingBack() {
    co_await engine::WaitForSeconds(0.6f);
    try {
        PlaneManager::Instance->ResetScene();
    } catch (const std::exception& failure) {
        // Leaving goes ahead whatever state the placement was in.
        engine::Log(std::string("ResetScene failed on the way back: ") + failure.what());
    }
    textMesh->SetActive(false);
    StartCoroutine(Unload("groundplane"));
}

// The scene name is used only in the log; what happens is that main is loaded, one frame later.
engine::Routine MarkerlessHandler::Unload(std::string scene) {
    engine::Log("Unload " + scene);
    co_await engine::NextFrame();
    runtime().scenes().LoadScene("main");
}
