/*
 * Builds the simulated services, handing one clock to those that need time, then registers them
 * under their platform interfaces and adds those that deliver events later to the pump list.
 */
#include "platform/sim/sim_device_set.h"

namespace platform {

SimDeviceSet::SimDeviceSet(std::function<double()> clock)
    : web(clock),
      ground_plane(clock),
      video(clock),
      reachability(clock),
      location(clock),
      calendar(LocalSeconds({2024, 6, 15}, 9, 30), clock) {}

void SimDeviceSet::Install(engine::Services& services, Web* real_web) {
    Web& chosen_web = real_web ? *real_web : static_cast<Web&>(web);
    services.Provide<Web>(chosen_web);
    // Only the simulated web client is pumped from here; a replacement passed by the caller is not
    // added.
    if (!real_web)
        services.AddPumped(web);
    services.Provide<Device>(device);
    services.Provide<ArTracker>(tracker);
    services.Provide<ArGroundPlane>(ground_plane);
    services.Provide<VideoPlayer>(video);
    services.Provide<Browser>(browser);
    services.Provide<UrlOpener>(url_opener);
    services.Provide<SocialLogin>(social_login);
    services.Provide<PushMessaging>(push);
    services.Provide<Reachability>(reachability);
    services.Provide<Location>(location);
    services.Provide<ImageLoader>(images);
    services.Provide<Audio>(audio);
    services.Provide<Calendar>(calendar);
    // Location and calendar are absent from this list: SimLocation works out its state from the
    // clock whenever it is read.
    services.AddPumped(tracker);
    services.AddPumped(video);
    services.AddPumped(push);
    services.AddPumped(reachability);
    services.AddPumped(social_login);
    services.AddPumped(ground_plane);
    services.AddPauseFollower(ground_plane);
}

}  // namespace platform
