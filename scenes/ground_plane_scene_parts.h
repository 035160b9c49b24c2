#pragma once
// The markerless scene is built in three files: ground_plane_scene.cpp (the AR stage — camera,
// floor, plane finder, anchors and contents — and the controllers), ground_plane_scene_ui.cpp
// (the screen UI: header, catalogue, placement controls, the alert and its cover; the UI part
// returns the widgets the controllers are wired to) and ground_plane_scene_looks.cpp (how that
// UI looks on a phone).

#include "engine/game_object.h"
#include "engine/scene.h"

class MarkerlessHandler;
class PlaneManager;
class GroundPlaneUI;

namespace scenes {

// Builds the screen UI under a new "Canvas" and wires its widgets into the three controllers.
void BuildGroundPlaneUi(engine::Scene& scene, MarkerlessHandler& handler, PlaneManager& planes,
                        GroundPlaneUI& ui);

// Faces and places for the built UI (and the pop-ups it shares with the scanner).
void ApplyGroundPlaneLooks(engine::Scene& scene);
// The face of one catalogue cell: a white card with the thumbnail above the title.
void LookOfCatalogueCell(engine::GameObject& cell);

}  // namespace scenes
