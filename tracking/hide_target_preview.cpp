/*
 * Disables the renderer found on its own object, if any.
 */
#include "tracking/hide_target_preview.h"

#include "engine/renderer.h"

void HideTargetPreview::Awake() {
    if (auto* renderer = GetComponent<engine::Renderer>())
        renderer->enabled = false;
}
