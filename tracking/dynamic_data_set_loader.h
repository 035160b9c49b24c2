#pragma once
// Keeps the tenant's device database (an XML file and its DAT companion, published on the
// rebrand share) in the persistent data folder under "Database", renews it when the share's
// timestamp text changes, loads it into the tracker, and gives every target the load brings
// its name, a CustomTrackableEventHandler and the handler's three listeners (AppManager's
// device-database found and lost calls, CylinderVideoPlayManager's cylinder found call).
// Targets of a database loaded earlier keep theirs; that dataset stays active beside the new.
// The datasets a start loaded go with the scene (the loader's end destroys them), so the next
// start's load does not stack on them and report every page twice.
//
// Per start of the scanner scene: once the tracker runs (at once when an earlier start left it
// running, else when it reports it started), the stored pair is loaded if both files exist,
// exactly once for this start; independently the timestamp is checked and, on a change, the
// DAT then the XML are downloaded and loaded. Both downloads go to temporary files and
// replace the stored pair only once both have arrived and the tracker reads them as a
// database (tracking/device_pair_install.h); the "TimeStamp" preference is stored only then,
// so a failed download, or a reply that is no database (a maintenance page, a cut-off file),
// leaves the stored pair and timestamp as they were and is tried again at the next start.
//
// Touches the web client, the stored preferences, the tracker, the "Database" folder and the
// objects of the targets it loads.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/subscription.h"

namespace tracking {

// What is wrong with a timestamp reply, or "" for one short line of printable UTF-8 text (an
// optional line end included, and part of the timestamp). A refused reply changes nothing.
std::string TimeStampProblem(std::string_view reply);

}  // namespace tracking

class DynamicDataSetLoader : public engine::Component {
  public:
    static engine::Ref<DynamicDataSetLoader> Instance;

    // Compares the share's timestamp with the stored one and downloads the pair on a change.
    engine::Routine CheckTimeStamp();
    // Downloads the pair to the stored files and loads it (the timestamp is left alone).
    void BtnDownloadDataSet();
    // Downloads savePath + ".dat" then savePath + ".xml", then loads the XML.
    engine::Routine SaveMarkerCo(std::string savePath);

    // The database folder: the persistent data folder + "/Database"; "" until created.
    std::string localPath;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void OnTrackerStarted();
    // The stored pair, once per start of the scene however often the tracker reports.
    void LoadStoredPairOnce();
    void LoadDataSet(std::string savePath);
    // Renames the targets the last load brought and wires their handlers.
    void AttachHandlersToNewTargets();

    // The timestamp the running download was started for; stored once the pair is in place.
    std::string timestamp_to_store_;
    void DestroyLoadedDatasets();

    engine::Subscription started_listener_;
    std::vector<int> loaded_datasets_;
    bool stored_pair_tried_ = false;
};
