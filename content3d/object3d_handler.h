#pragma once
// The 3D model on the page with its social menu. Placeholder until the 3D content lands.

#include "engine/component.h"
#include "engine/ref.h"

class Object3DHandler : public engine::Component {
  public:
    static engine::Ref<Object3DHandler> Instance;

    // The downloader's hand-over of a loaded model.
    void OnDownload(engine::GameObject& obj);

  protected:
    void Awake() override;
};
