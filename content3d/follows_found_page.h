#pragma once
// FollowsFoundPage: keeps its object (the 3D view's model anchor, spawnPos) on the page that was
// recognised last, so that a model shows where the reader sees the page: under the cloud target
// when the page came from cloud recognition (AppManager.isCloudData), else under the
// device-database target found last (the one the flat video attaches to). It moves only when
// that page changes, keeping its local pose, so a model under it sits at the page's origin.
//
// Touches: AppManager.isCloudData, VideoPlayManager._ImageRecoTarget, its own transform.
// Not for: the models themselves (Object3DHandler places and removes them).

#include "engine/component.h"
#include "engine/ref.h"

class FollowsFoundPage : public engine::Component {
  public:
    void LateUpdate() override;

    engine::Ref<engine::GameObject> cloudTarget;  // the cloud-recognition target
};
