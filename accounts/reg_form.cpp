/*
 * Handles the registration form from the first check of the stored flag to the stored result. A
 * tap validates the three fields, copies them into members and starts a request routine that waits
 * for the server's verdict. Only a successful verdict writes the preferences and closes the form,
 * so after a failure the form can be submitted again.
 */
#include "accounts/reg_form.h"

#include "accounts/login_handler.h"
#include "core/pref_keys.h"
#include "core/server_verdict.h"
#include "core/timed_message.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/device.h"
#include "platform/web.h"

void RegForm::Start() {
    // Any non-zero stored value counts as registered.
    const bool registered =
        Service<engine::Prefs>().GetInt(pref_keys::kRegistered, pref_keys::kRegisteredDefault) != 0;
    form->SetActive(!registered);
}

void RegForm::closeForm() {
    form->SetActive(false);
}

// Only emptiness is tested for the name and the phone: spaces count, any characters pass.
std::string RegForm::FirstInputError() const {
    if (inputFirstname->text().empty())
        return "Please check your first name";
    if (!LoginHandler::VerifyEmailAddress(inputEmail->text()))
        return "Please check your email address";
    if (inputPhone->text().empty())
        return "Please check your phone number";
    return "";
}

void RegForm::BtnRegister() {
    outputError->SetText("");
    if (std::string error = FirstInputError(); !error.empty()) {
        outputError->SetText(std::move(error));
        return;
    }
    // The routine builds its query from these members, so they must be filled before it starts.
    sFirstname = inputFirstname->text();
    sEmail = inputEmail->text();
    sPhone = inputPhone->text();
    StartCoroutine(SubmitRegister());
}

engine::Routine RegForm::SubmitRegister() {
    const auto& device = Service<platform::Device>();
    const std::string url = core::Query(core::ApiUrl("registerLumora.php"))
                                .Add("name", core::Typed{sFirstname})
                                .Add("device_udid", device.UniqueId())
                                .Add("email", core::Typed{sEmail})
                                .Add("phone", core::Typed{sPhone})
                                .Add("device_os", core::OsName(device.IsAndroid()))
                                .Add("t", core::RandomT())
                                .Take();
    // A local copy keeps the address that was sent: a second tap during the wait overwrites
    // sEmail, and the stored address must match this request.
    const std::string email = sEmail;
    auto verdict = std::make_shared<std::optional<core::ServerVerdict>>();
    co_await core::RequestVerdict(&Service<platform::Web>(), url, verdict);
    // Still empty after the wait means no verdict arrived: nothing is stored, no message appears
    // and the form stays open.
    if (!verdict->has_value())
        co_return;
    if (!(*verdict)->succeeded) {
        co_await ShowMsg("Warning", (*verdict)->message);
        co_return;
    }
    auto& prefs = Service<engine::Prefs>();
    prefs.SetString(pref_keys::kEmail, email);
    prefs.SetInt(pref_keys::kRegistered, 1);
    btnRegister->interactable = false;
    // Started rather than awaited, so hiding the form does not wait for the message to finish.
    StartCoroutine(ShowMsg("Thank you", "You have registered successfully."));
    form->SetActive(false);
}

engine::Routine RegForm::ShowMsg(std::string title, std::string msg) {
    co_await core::ShowTimedMessage(core::AlertBox(txtTitle, txtDiscription, panel_Alert),
                                    std::move(title), std::move(msg));
}
