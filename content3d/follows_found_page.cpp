/*
 * Re-parents its object only when the chosen page differs from the current parent. A missing
 * manager or an unset found target falls back to cloudTarget; with no page at all, the parent
 * stays.
 */
#include "content3d/follows_found_page.h"

#include "engine/game_object.h"
#include "scanner/app_manager.h"
#include "video/video_play_manager.h"

void FollowsFoundPage::LateUpdate() {
    engine::GameObject* page = cloudTarget.TryGet();
    const AppManager* app = AppManager::Instance.TryGet();
    const VideoPlayManager* video = VideoPlayManager::Instance.TryGet();
    if (app && !app->isCloudData && video) {
        if (engine::GameObject* found = video->_ImageRecoTarget.TryGet())
            page = found;
    }
    if (page && transform().parent() != &page->transform())
        transform().SetParent(&page->transform(), engine::KeepWorldPose::No);
}
