/*
 * Stores a field's text, masks it for display and reporting, and notifies listeners.
 */
#include "engine/ui/input_field.h"

#include "engine/runtime.h"
#include "engine/ui/button.h"

namespace engine::ui {
namespace {

// Characters of UTF-8 text (continuation bytes not counted).
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) {
        // Continuation bytes have the form 10xxxxxx, so a two-byte letter counts once and gets one
        // '*'.
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u)
            ++count;
    }
    return count;
}

}  // namespace

void InputField::SetText(std::string text) {
    // Compared before the move overwrites text_. The report goes out even for unchanged text; only
    // the listeners depend on this flag.
    const bool changed = text != text_;
    text_ = std::move(text);
    runtime().events().ReportTextSet(gameObject(), DisplayedText());
    if (changed)
        onValueChanged.Invoke(name(), "onValueChanged", text_);
}

std::string InputField::DisplayedText() const {
    if (contentType != ContentType::Password)
        return text_;
    return std::string(CharacterCount(text_), '*');
}

bool InputField::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && GroupsAllowInteraction(gameObject());
}

void InputField::EndEdit() {
    if (!IsInteractable())
        return;
    onEndEdit.Invoke(name(), "onEndEdit", text_);
}

}  // namespace engine::ui
