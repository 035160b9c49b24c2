#include "markerless/cell_markerless.h"

#include "engine/failure_boundary.h"
#include "engine/log.h"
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
    // A thumbnail that could not be had leaves the cell with its title and placeholder.
    if (tex.Failed()) {
        engine::LogError("Thumbnail " + tex.url + ": " + tex.error);
        return;
    }
    thumbnail->sprite = tex.texture;
    thumbnailAnimation->SetTrigger("show");
}

void CellMarkerless::OnClick() {
    MarkerlessHandler::Instance->BtnOnSelect(CurrentMarker);
}
