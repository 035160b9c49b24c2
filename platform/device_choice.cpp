/*
 * Collects one provider function per device interface and later runs them to fill the engine's
 * services. Choose records a provider and throws on a second one for the same type. Install comes
 * after the choices: it throws if a listed interface has none, then runs the providers and
 * registers the pumped services and pause followers.
 */
#include "platform/device_choice.h"

#include <stdexcept>

#include "platform/ar_ground_plane.h"
#include "platform/ar_tracker.h"
#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/calendar.h"
#include "platform/device.h"
#include "platform/image_loader.h"
#include "platform/location.h"
#include "platform/push_messaging.h"
#include "platform/reachability.h"
#include "platform/social_login.h"
#include "platform/url_opener.h"
#include "platform/video_player.h"
#include "platform/web.h"

namespace platform {
namespace {

struct NamedInterface {
    std::type_index type;
    const char* name;
};

// Every device interface the app's controllers reach.
const std::vector<NamedInterface>& DeviceInterfaces() {
    // This table decides what Install insists on: a type added here needs a provider before
    // Install succeeds. It is built once, on the first call.
    static const std::vector<NamedInterface> all = {
        {typeid(Web), "Web"},
        {typeid(Device), "Device"},
        {typeid(ArTracker), "ArTracker"},
        {typeid(ArGroundPlane), "ArGroundPlane"},
        {typeid(VideoPlayer), "VideoPlayer"},
        {typeid(Browser), "Browser"},
        {typeid(UrlOpener), "UrlOpener"},
        {typeid(SocialLogin), "SocialLogin"},
        {typeid(PushMessaging), "PushMessaging"},
        {typeid(Reachability), "Reachability"},
        {typeid(Location), "Location"},
        {typeid(ImageLoader), "ImageLoader"},
        {typeid(Audio), "Audio"},
        {typeid(Calendar), "Calendar"},
    };
    return all;
}

// A type outside the table falls back to type.name(), whose spelling depends on the compiler, so
// such a name is fit for messages only.
std::string NameOf(const std::type_info& type) {
    for (const NamedInterface& known : DeviceInterfaces()) {
        if (known.type == std::type_index(type))
            return known.name;
    }
    return type.name();
}

}  // namespace

void DeviceChoice::Choose(const std::type_info& interface,
                          std::function<void(engine::Services&)> provide) {
    const std::type_index key(interface);
    if (chosen_.count(key) != 0)
        throw std::logic_error("the device profile chose two implementations of " +
                               NameOf(interface) + "; choose one");
    // The provider is looked up by type, while order_ remembers the sequence of the calls. Both
    // must gain the key together, because Install looks up every key of order_ with at(), which
    // throws on a missing one.
    chosen_.emplace(key, std::move(provide));
    order_.push_back(key);
}

std::vector<std::string> DeviceChoice::OpenInterfaces() const {
    std::vector<std::string> open;
    for (const NamedInterface& known : DeviceInterfaces()) {
        if (chosen_.count(known.type) == 0)
            open.emplace_back(known.name);
    }
    return open;
}

void DeviceChoice::Install(engine::Services& services) const {
    // Checked before any provider runs, so a throw here leaves the services untouched. All the
    // gaps are reported at once: without Web and Audio the message ends in "Web, Audio".
    const std::vector<std::string> open = OpenInterfaces();
    if (!open.empty()) {
        std::string names;
        for (const std::string& name : open)
            names += (names.empty() ? "" : ", ") + name;
        throw std::logic_error("the device profile left no implementation of " + names);
    }
    // Providers run in the order they were chosen, so one can count on those chosen before it
    // having run.
    for (const std::type_index& key : order_)
        chosen_.at(key)(services);
    // This group is registered ahead of pumped_, and both only after every provider has run. The
    // pointers are dereferenced unchecked, so none may be null.
    for (engine::Pumpable* service : pumped_first_)
        services.AddPumped(*service);
    for (engine::Pumpable* service : pumped_)
        services.AddPumped(*service);
    for (engine::PauseFollower* service : pause_followers_)
        services.AddPauseFollower(*service);
}

}  // namespace platform
