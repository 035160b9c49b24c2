#include "content3d/object3d_handler.h"

#include "engine/log.h"

engine::Ref<Object3DHandler> Object3DHandler::Instance;

void Object3DHandler::Awake() {
    Instance = *this;
}

void Object3DHandler::OnDownload(engine::GameObject& obj) {
    engine::Log("Object3DHandler.OnDownload " + obj.name());
}
