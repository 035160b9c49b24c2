/*
 * Combines the canvas's shape with the screen's turn to choose one of four orientations, and names
 * orientations for the log. The shape alone decides between portrait and landscape, so a 400 by
 * 800 canvas on a landscape-primary screen is Portrait.
 */
#include "platform/web/web_orientation.h"

#include <emscripten/emscripten.h>

namespace platform {
namespace {

// The values must match what lumora_screen_turn returns, since its result is compared with them
// directly.
enum Turn { kUpright = 0, kOtherWay = 1 };

// 1 when the screen is the other way round from its natural one in its shape (landscape
// secondary, portrait secondary), else 0.
// clang-format off
EM_JS(int, lumora_screen_turn, (), {
    if (screen.orientation && screen.orientation.type)
        return screen.orientation.type.endsWith("secondary") ? 1 : 0;
    if (typeof window.orientation === "number")
        return window.orientation === -90 || window.orientation === 180 ? 1 : 0;
    return 0;
});
// clang-format on

}  // namespace

// Asks the browser afresh on each call. A square canvas counts as portrait; 800 by 600 on a
// landscape-secondary screen gives LandscapeRight.
engine::DeviceOrientation WebOrientation(int canvas_width, int canvas_height) {
    const bool other_way = lumora_screen_turn() == kOtherWay;
    if (canvas_width > canvas_height)
        return other_way ? engine::DeviceOrientation::LandscapeRight
                         : engine::DeviceOrientation::LandscapeLeft;
    return other_way ? engine::DeviceOrientation::PortraitUpsideDown
                     : engine::DeviceOrientation::Portrait;
}

const char* OrientationName(engine::DeviceOrientation orientation) {
    switch (orientation) {
        case engine::DeviceOrientation::Portrait:
            return "portrait";
        case engine::DeviceOrientation::PortraitUpsideDown:
            return "portrait upside down";
        case engine::DeviceOrientation::LandscapeLeft:
            return "landscape left";
        case engine::DeviceOrientation::LandscapeRight:
            return "landscape right";
        case engine::DeviceOrientation::FaceUp:
            return "face up";
        case engine::DeviceOrientation::FaceDown:
            return "face down";
        // There is no default case, so a compiler can warn when a new orientation lacks a name;
        // Unknown and values outside the enum reach the return below.
        case engine::DeviceOrientation::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace platform
