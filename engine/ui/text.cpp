/*
 * Stores the label's string first, then reports the stored copy.
 */
#include "engine/ui/text.h"

#include "engine/runtime.h"

namespace engine::ui {

void Text::SetText(std::string text) {
    text_ = std::move(text);
    runtime().events().ReportTextSet(gameObject(), text_);
}

}  // namespace engine::ui
