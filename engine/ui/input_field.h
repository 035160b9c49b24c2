#pragma once
// InputField: a text entry's model. The reader typing is SetText (as the field's whole new
// text) followed by EndEdit(); controllers may also SetText themselves.
//
// SetText stores the text, reports it to WorldEvents and calls onValueChanged when it changed.
// A field whose contentType is Password reports its text masked ("*" per character) to
// WorldEvents, so the transcript never shows a password; text() returns the real text.

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ui/event.h"

namespace engine::ui {

enum class ContentType { Standard, EmailAddress, IntegerNumber, Password };

class InputField : public Component {
  public:
    void SetText(std::string text);
    const std::string& text() const { return text_; }
    // The reader leaving the field: onEndEdit(text) when IsInteractable().
    void EndEdit();
    bool IsInteractable() const;
    // What the screen shows: the text, or one '*' per character for a password.
    std::string DisplayedText() const;

    bool interactable = true;
    // What the empty field shows, greyed (drawing only).
    std::string placeholder;
    glm::vec4 textColor{0.13f, 0.13f, 0.13f, 1.0f};
    float fontSize = 40.0f;
    ContentType contentType = ContentType::Standard;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

  private:
    std::string text_;
};

}  // namespace engine::ui
