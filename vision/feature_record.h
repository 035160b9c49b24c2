#pragma once
// A page's features as the device database's DAT stores them: the one conversion between the
// vision unit's keypoints and descriptors and devdb's record, shared by the database maker, the
// host's page loader and the content server's publisher.

#include "devdb/device_database.h"

namespace vision {

// Which of a picture's features a record keeps: all it yields, or the distinctive few a
// database that travels to phones keeps (vision/feature_selection.h).
enum class FeatureChoice { All, Distinctive };

// Features of a device-database picture, as the DAT stores them (the maker writes these). A
// cylinder's label gets a larger budget (vision/cylinder_fit.h): less than half of it faces
// the camera at once.
devdb::TargetFeatures ComputeFeatureRecord(const devdb::GreyscalePicture& picture,
                                           FeatureChoice choice = FeatureChoice::All,
                                           devdb::TargetKind kind = devdb::TargetKind::Image);

}  // namespace vision
