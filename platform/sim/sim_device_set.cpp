/*
 * Builds the scripted services around one virtual clock, then offers each to a DeviceChoice. A
 * service that has per-frame work is registered for pumping only if its Fill returned true.
 */
#include "platform/sim/sim_device_set.h"

namespace platform {

// No initializer here moves the clock out, because the ones after it still read it.
SimDeviceSet::SimDeviceSet(std::function<double()> clock)
    : web(clock),
      ground_plane(clock),
      video(clock),
      reachability(clock),
      location(clock),
      calendar(LocalSeconds({2024, 6, 15}, 9, 30), clock) {}

void SimDeviceSet::FillRest(DeviceChoice& choice) {
    // Pumped in this order, before the profile's own services.
    const auto pumped = [&choice](bool taken, engine::Pumpable& service) {
        if (taken)
            choice.PumpedFirst(service);
    };
    pumped(choice.Fill<Web>(web), web);
    choice.Fill<Device>(device);
    pumped(choice.Fill<ArTracker>(tracker), tracker);
    pumped(choice.Fill<VideoPlayer>(video), video);
    pumped(choice.Fill<PushMessaging>(push), push);
    pumped(choice.Fill<Reachability>(reachability), reachability);
    pumped(choice.Fill<SocialLogin>(social_login), social_login);
    // Pause following hangs on the same result, so a ground plane that was not taken is neither
    // pumped nor paused.
    if (choice.Fill<ArGroundPlane>(ground_plane)) {
        choice.PumpedFirst(ground_plane);
        choice.FollowsPause(ground_plane);
    }
    choice.Fill<Browser>(browser);
    choice.Fill<UrlOpener>(url_opener);
    choice.Fill<Location>(location);
    choice.Fill<ImageLoader>(images);
    choice.Fill<Audio>(audio);
    choice.Fill<Calendar>(calendar);
}

}  // namespace platform
