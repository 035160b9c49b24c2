#pragma once
// CellMarkerless: one cell of the markerless catalogue: the item's title, its thumbnail once
// the image loader delivers it (cached for 600 s), and a tap that picks the item.
// Touches: its own widgets, the image loader, MarkerlessHandler::Instance.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "formats/records.h"
#include "platform/image_loader.h"

class CellMarkerless : public engine::Component {
  public:
    static constexpr double kThumbnailCacheLifetime = 600.0;

    engine::Ref<engine::ui::Image> thumbnail;
    engine::Ref<engine::ui::Text> txtName;
    Markerless CurrentMarker;
    engine::Ref<engine::Animator> thumbnailAnimation;  // "show"
    engine::Ref<engine::GameObject> image;

    void Init(Markerless markerless);
    void onImageLoaded(const platform::LoadedImage& tex);
    void OnClick();
};
