#include "leads/call_in_opt_in_controller.h"

#include "engine/log.h"

engine::Ref<CallInOptInController> CallInOptInController::Instance;

void CallInOptInController::Awake() {
    Instance = *this;
}

void CallInOptInController::SetMarkerInfo(MarkerInfoRef info) {
    engine::Log("CallInOptInController.SetMarkerInfo " + info->assets_name);
}
void CallInOptInController::SetMarkerInfoMarkerLess(MarkerInfoRef info) {
    engine::Log("CallInOptInController.SetMarkerInfoMarkerLess " + info->assets_name);
}
void CallInOptInController::OnTrackerLost() {
    engine::Log("CallInOptInController.OnTrackerLost");
}
void CallInOptInController::OpenAlert(std::string title, std::string msg) {
    engine::Log("CallInOptInController.OpenAlert " + title + " / " + msg);
}
void CallInOptInController::BtnOk_Alert_NoGroundPlan() {
    engine::Log("CallInOptInController.BtnOk_Alert_NoGroundPlan");
}
