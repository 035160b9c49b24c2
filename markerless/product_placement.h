#pragma once
// ProductPlacement: the placement content (the object the picked model hangs under). Before
// it is placed it previews on the floor, facing the reader; once anchored it can be dragged
// across the floor in small steps, and it shows the translation and rotation indicators
// while a finger drags or two fingers turn it. Does nothing while the placement is locked.
//
// Touches: its own object, the two indicators, the floor collider, the main camera, the
// frame's touches. Not for: anchoring (PlaneManager asks the tracker and calls
// SetProductAnchor) or turning and scaling (TouchHandler).

#include <optional>

#include <glm/glm.hpp>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/component.h"
#include "engine/ref.h"

class ProductPlacement : public engine::Component {
  public:
    static engine::Ref<ProductPlacement> Instance;

    // The content hangs under the placement anchor.
    bool IsPlaced = false;

    engine::Ref<engine::GameObject> m_TranslationIndicator;
    engine::Ref<engine::GameObject> m_RotationIndicator;
    engine::Ref<engine::GameObject> Floor;  // large floor collider for the drag's ray
    float ProductSize = 0.65f;

    engine::Ref<engine::Component> m_GroundPlaneUI;  // the scene's GroundPlaneUI
    engine::Ref<engine::Camera> mainCamera;
    engine::Ray cameraToPlaneRay;
    std::optional<engine::RaycastHit> cameraToPlaneHit;
    float m_PlacementAugmentationScale = 0.0f;
    glm::vec3 ProductScaleVector{1.0f};
    glm::vec3 prePos{0.0f};

    // With an anchor: hang the content under it, at its origin, facing the camera. Without:
    // take the content off any anchor (it keeps its place in the world).
    void SetProductAnchor(engine::GameObject* anchor);
    // Back to the world origin, unturned, at the product's size.
    void Reset();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    void ShowIndicators(bool translating);
    void CreepTowardFinger(glm::vec2 pointer);
};
