/*
 * Picks, late in each frame, the page object that should be this object's parent, and reparents
 * only on a change.
 */
#include "content3d/follows_found_page.h"

#include "core/scanner_link.h"
#include "engine/game_object.h"
#include "video/video_play_manager.h"

void FollowsFoundPage::LateUpdate() {
    engine::GameObject* page = cloudTarget.TryGet();
    const FoundTarget* app = ScannerLink::TryTarget();
    const VideoPlayManager* video = VideoPlayManager::Instance.TryGet();
    if (app && !app->isCloudData && video) {
        // While no device target is set, page stays the cloud target.
        if (engine::GameObject* found = video->_ImageRecoTarget.TryGet())
            page = found;
    }
    if (page && transform().parent() != &page->transform())
        transform().SetParent(&page->transform(), engine::KeepWorldPose::No);
}
