/*
 * Places a downloaded model under spawnPos and runs the social buttons that go with it. OnDownload
 * is the entry: it copies the template, prepares btn1, reports that content is showing, then fills
 * the buttons from Constant's parallel lists. A press goes through ClickSocial, which opens the
 * link and starts a separate routine to report it. OnTrackinLost and DeleteObject both undo the
 * placement, using LiveModel to decide whether anything is left to remove.
 */
#include "content3d/object3d_handler.h"

#include <algorithm>

#include "content3d/model_instance.h"
#include "core/constant.h"
#include "core/scanner_link.h"
#include "core/web_conventions.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/image.h"
#include "leads/action_request.h"
#include "platform/device.h"
#include "platform/url_opener.h"
#include "platform/web.h"
#include "video/script_play.h"

engine::Ref<Object3DHandler> Object3DHandler::Instance;

namespace {

constexpr float kModelScale = 0.028f;

// Strips every backslash, so a link with escaped slashes such as a\/b becomes a/b.
std::string WithoutBackslashes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
    return text;
}

// What the system is asked to open for a social link.
std::string SocialLinkUrl(const std::string& platform, const std::string& link) {
    std::string url = WithoutBackslashes(link);
    if (platform == "email")
        return "mailto:" + url + "?subject=" + "&body=";
    if (platform == "phone")
        return "tel://" + url;
    return url;
}

}  // namespace

void Object3DHandler::Awake() {
    Instance = *this;
}

void Object3DHandler::Start() {
    // Going through an unset Ref throws, so all four video buttons must be assigned in the scene.
    for (auto* button :
         {&socialBtnOnVideo1, &socialBtnOnVideo2, &socialBtnOnVideo3, &socialBtnOnVideo4})
        (*button)->SetActive(false);
}

std::string Object3DHandler::IconOf(const std::string& platform) {
    return "SocialButtons/icon-" + platform;
}

// Returns pointers to the Ref members themselves, in list order: position 0 shows entry 0 of
// Constant's social lists.
std::array<engine::Ref<engine::GameObject>*, 4> Object3DHandler::SocialButtons() {
    return {&btnSocial1, &btnSocial2, &btnSocial3, &btnSocial4};
}

void Object3DHandler::OnDownload(engine::GameObject& obj) {
    engine::GameObject& copy = content3d::CopyModel(obj, gameObject().scene(), nullptr);
    copy.transform().SetPosition(glm::vec3(0.0f));
    copy.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    objAR = copy;

    engine::Transform& placed = objAR->transform();
    // The parent is set without keeping the world pose, then the local values are written. The
    // model therefore takes its position and rotation wholly from spawnPos.
    placed.SetParent(&spawnPos->transform(), engine::KeepWorldPose::No);
    placed.SetLocalScale(glm::vec3(kModelScale));
    placed.SetLocalPosition(glm::vec3(0.0f));
    placed.SetLocalEulerAngles(glm::vec3(0.0f));

    FindBtn1();
    if (auto* part = btn1.TryGet()) {
        // Replaces the part's own scale instead of multiplying it. Directly under the model root,
        // the part ends at 0.028 x 2 = 0.056 of spawnPos's scale.
        part->transform().SetLocalScale(glm::vec3(2.0f));
        // Bundles carry no animation controller of their own; the part gets one for its
        // "start" trigger.
        if (!part->GetComponent<engine::Animator>())
            part->AddComponent<engine::Animator>();
        part->AddComponent<ScriptPlay>();
        engine::Log("btn1 FOUND");
    } else {
        engine::Log("btn1 NOT FOUND");
    }

    ScannerLink::Report(ScannerLink::Events().contentShowing);
    HideSocialButtons();
    SetSocialButton();
    // Has to come after the buttons are filled, because OnTrackinLost hides them again along with
    // removing the new copy.
    if (ScannerLink::Target().isMarkerLost)
        OnTrackinLost();
}

void Object3DHandler::FindBtn1() {
    const auto found = runtime().scenes().FindObjectsByName("btn1");
    if (!found.empty())
        btn1 = *found.front();
}

void Object3DHandler::HideSocialButtons() {
    for (auto* button : SocialButtons())
        (*button)->SetActive(false);
}

// The index is not checked here and must be below 4; SetSocialButton caps it. A button without an
// Image is still shown, just without an icon.
void Object3DHandler::ShowSocialButton(std::size_t index) {
    engine::GameObject& button = **SocialButtons()[index];
    if (auto* image = button.GetComponent<engine::ui::Image>())
        image->sprite = IconOf(Constant::socialPlatformList[index]);
    button.SetActive(true);
}

void Object3DHandler::SetSocialButton() {
    const std::size_t count = Constant::socialPlatformList.size();
    engine::Log("SetSocialButton Called.");
    engine::Log("LENGTH " + std::to_string(count));
    if (count >= 1) {
        const std::string id =
            Constant::socialPlatformIDList.empty() ? "" : Constant::socialPlatformIDList[0];
        engine::Log("SOCIAL 1 " + Constant::socialPlatformList[0] + " : " + id);
        ShowSocialButton(0);
        SocialMenu->SetTrigger("Open");
    }
    // Button 0 was handled above. With 6 entries this shows 1, 2 and 3; with 0 or 1 entries the
    // loop does not run.
    for (std::size_t index = 1; index < std::min<std::size_t>(count, 4); ++index)
        ShowSocialButton(index);
}

void Object3DHandler::ClickSocial(std::size_t index) {
    engine::Log("ClickSocial" + std::to_string(index + 1));
    // The three lists are read at the same index; at() throws std::out_of_range when one has no
    // such entry.
    const std::string& id = Constant::socialPlatformIDList.at(index);
    engine::Log("socialID " + id);
    StartCoroutine(SocialClickTracking(id));
    const std::string url =
        SocialLinkUrl(Constant::socialPlatformList.at(index), Constant::socialURLList.at(index));
    Service<platform::UrlOpener>().Open(url);
    SocialMenu->SetTrigger("Open");
}

void Object3DHandler::On3DPointerDown() {
    SocialMenu->SetTrigger("Open");
}

// Takes the ID by value, so the routine keeps its own copy across the wait even if the shared list
// is refilled meanwhile.
engine::Routine Object3DHandler::SocialClickTracking(std::string socialID) {
    const auto& device = Service<platform::Device>();
    engine::Log("SocialClickTracking marker_name " + Constant::MARKER_NAME + " socialID " +
                socialID);
    const std::string url =
        leads::SocialClickUrl(Constant::MARKER_NAME, device.UniqueId(), socialID);
    engine::Log(url);
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    // A failed report is dropped without a retry; the link was opened independently of it.
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
}

engine::GameObject* Object3DHandler::LiveModel() const {
    auto* model = objAR.TryGet();
    // A model already marked for destruction counts as gone, so a second loss in the same frame
    // neither destroys it again nor asks for the scan line twice.
    return model && !model->IsDestroyRequested() ? model : nullptr;
}

void Object3DHandler::OnTrackinLost() {
    // Comes before the model check, so routines stop even when no model is placed.
    StopAllCoroutines();
    auto* model = LiveModel();
    if (!model)
        return;
    engine::Destroy(*model);
    HideSocialButtons();
    ScannerLink::Report(ScannerLink::Events().scanLineWanted, ScanLineEntrance::Replay);
}

// Unlike OnTrackinLost, leaves running routines alone and does not ask for the scan line.
void Object3DHandler::DeleteObject() {
    auto* model = LiveModel();
    if (!model)
        return;
    engine::Destroy(*model);
    HideSocialButtons();
}

engine::Routine Object3DHandler::Hide3DSocialMenu() {
    co_await engine::WaitForSeconds(4.0f);
    isOpen = false;
    SocialMenu->SetTrigger("Close");
}
