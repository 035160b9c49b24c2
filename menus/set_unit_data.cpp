#include "menus/set_unit_data.h"

#include "core/constant.h"
#include "engine/log.h"
#include "platform/image_loader.h"

namespace {

const std::string& At(const std::vector<std::string>& list, int index) {
    return list.at(static_cast<std::size_t>(index));
}

const glm::vec4 kLoadingTint{0.5f, 0.5f, 0.5f, 1.0f};
const glm::vec4 kShownTint{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

void SetUnitData::setText(int value) {
    date_txt->SetText(At(Constant::dateArray, value));
    msg_txt->SetText(At(Constant::msgArray, value));
    desc_txt->SetText(At(Constant::descArray, value));
    const std::string& url = At(Constant::imageArray, value);
    thisImage->color = kLoadingTint;
    engine::Log("URL " + url);
    // The row may be gone (the list left) by the time its picture arrives.
    Service<platform::ImageLoader>().Load(
        url, platform::ImageCachePolicy{},
        [image = thisImage](const platform::LoadedImage& loaded) {
            if (!image)
                return;
            // White all the same; a failed picture leaves
            // the placeholder in place.
            image->color = kShownTint;
            if (loaded.Failed()) {
                engine::LogError("Picture " + loaded.url + ": " + loaded.error);
                return;
            }
            image->sprite = loaded.texture;
        });
}
