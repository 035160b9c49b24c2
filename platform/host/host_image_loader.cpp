/*
 * Load queues each picture with either its cached bytes or a started web request, and Pump
 * finishes those that are ready. An invalid request is the mark of a cache hit. Finish decodes
 * within the limits and stores the pixels before the callback runs, so Find already has the
 * picture by then.
 */
#include "platform/host/host_image_loader.h"

#include <utility>

namespace platform {
namespace {

std::span<const std::byte> BytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

LoadedImage Failure(const std::string& url, std::string error) {
    return LoadedImage{url, "", 0, 0, std::move(error)};
}

}  // namespace

HostImageLoader::HostImageLoader(Web& web, HostImageLoaderOptions options)
    : web_(web), options_(std::move(options)), cache_(options_.cache_folder) {}

void HostImageLoader::Load(std::string_view url, ImageCachePolicy cache,
                           std::function<void(const LoadedImage&)> on_done) {
    Pending load{std::string(url), cache, std::move(on_done), {}};
    if (cache.enabled) {
        if (auto bytes = cache_.Fresh(url, cache.lifetime_seconds, Now())) {
            load.cached_bytes = std::move(*bytes);
            pending_.push_back(std::move(load));
            return;
        }
    }
    load.request = web_.Get(url);
    pending_.push_back(std::move(load));
}

void HostImageLoader::Pump() {
    // Finished loads are moved out before any callback runs, because a callback that calls Load
    // appends to pending_ and could invalidate the iterator.
    std::vector<Pending> finished;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A cache hit has no valid request, so it counts as finished at the next pump.
        if (it->request.IsValid() && !it->request.IsDone()) {
            ++it;
            continue;
        }
        finished.push_back(std::move(*it));
        it = pending_.erase(it);
    }
    // Callbacks may ask for more pictures; those wait for the next pump.
    for (auto& load : finished) {
        const LoadedImage result = Finish(load);
        if (load.on_done)
            load.on_done(result);
    }
}

LoadedImage HostImageLoader::Finish(Pending& load) {
    if (!load.request.IsValid()) {
        DecodedPicture decoded = DecodePicture(BytesOf(load.cached_bytes), options_.limits);
        if (decoded.Ok())
            return Keep(load.url, std::move(decoded.picture));
        // A kept entry that no longer decodes is dropped; the next load fetches it again.
        cache_.Forget(load.url);
        return Failure(load.url, "cached picture: " + decoded.error);
    }
    WebRequest& request = load.request;
    if (request.Failed()) {
        LoadedImage failed = Failure(load.url, request.Error());
        request.Dispose();
        return failed;
    }
    DecodedPicture decoded = DecodePicture(request.Bytes(), options_.limits);
    if (!decoded.Ok()) {
        request.Dispose();
        return Failure(load.url, decoded.error);
    }
    if (load.cache.enabled)
        cache_.Keep(load.url, request.Bytes(), Now());
    // Disposed only now, since both the decoder and the cache read the request's bytes.
    request.Dispose();
    return Keep(load.url, std::move(decoded.picture));
}

LoadedImage HostImageLoader::Keep(const std::string& url, Picture picture) {
    // The size is read before the picture is moved from. A repeated load replaces the pixels in
    // place, so a pointer from Find then shows the new ones.
    LoadedImage loaded{url, url, picture.width, picture.height, ""};
    textures_.insert_or_assign(url, std::move(picture));
    return loaded;
}

const Picture* HostImageLoader::Find(std::string_view texture) const {
    auto it = textures_.find(texture);
    return it == textures_.end() ? nullptr : &it->second;
}

}  // namespace platform
