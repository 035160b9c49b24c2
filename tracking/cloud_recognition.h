#pragma once
// The cloud recogniser on the scanner's "CloudRecognition" object: passes the tracker's cloud
// events to the handlers registered with it, in the order they registered. When the tracker
// reports cloud recognition initialised it hands the finder to the handlers and starts
// searching; afterwards it relays scanning changes and search results.
//
// Holds plain pointers to its handlers: a handler registers in its Start and unregisters
// when destroyed. Not for: reading metadata (CloudRecoEventHandler does).

#include <vector>

#include "engine/component.h"
#include "engine/subscription.h"
#include "tracking/cloud_reco_events.h"

class CloudRecognition : public engine::Component {
  public:
    void RegisterEventHandler(ICloudRecoEventHandler& handler);
    void UnregisterEventHandler(ICloudRecoEventHandler& handler);
    std::size_t HandlerCount() const { return handlers_.size(); }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    template <class Call>
    void EachHandler(const char* member, Call&& call);
    void OnCloudInitialized();

    std::vector<ICloudRecoEventHandler*> handlers_;
    engine::Subscription initialized_listener_;
    engine::Subscription scanning_listener_;
    engine::Subscription result_listener_;
};
