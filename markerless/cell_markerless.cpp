#include "markerless/cell_markerless.h"

#include "engine/failure_boundary.h"
#include "markerless/markerless_handler.h"

void CellMarkerless::Init(Markerless markerless) {
    txtName->SetText(markerless.title);
    CurrentMarker = std::move(markerless);
    // A thumbnail may arrive after the grid was rebuilt: a destroyed cell ignores it.
    Service<platform::ImageLoader>().Load(
        CurrentMarker.thumbnail, {true, kThumbnailCacheLifetime},
        [cell = engine::Ref<CellMarkerless>(*this)](const platform::LoadedImage& tex) {
            if (auto* alive = cell.TryGet())
                engine::Guarded("CellMarkerless", "onImageLoaded",
                                [&] { alive->onImageLoaded(tex); });
        });
}

void CellMarkerless::onImageLoaded(const platform::LoadedImage& tex) {
    thumbnail->sprite = tex.texture;
    thumbnailAnimation->SetTrigger("show");
}

void CellMarkerless::OnClick() {
    MarkerlessHandler::Instance->BtnOnSelect(CurrentMarker);
}
