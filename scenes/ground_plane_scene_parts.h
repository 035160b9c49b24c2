#pragma once
// The markerless scene is built in two files: ground_plane_scene.cpp (the AR stage — camera,
// floor, plane finder, anchors and contents — and the controllers) and
// ground_plane_scene_ui.cpp (the screen UI: header, catalogue, placement controls, the alert
// and its cover). The UI part returns the widgets the controllers are wired to.

#include "engine/game_object.h"
#include "engine/scene.h"

class MarkerlessHandler;
class PlaneManager;
class GroundPlaneUI;

namespace scenes {

// Builds the screen UI under a new "Canvas" and wires its widgets into the three controllers.
void BuildGroundPlaneUi(engine::Scene& scene, MarkerlessHandler& handler, PlaneManager& planes,
                        GroundPlaneUI& ui);

}  // namespace scenes
