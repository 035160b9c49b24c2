#pragma once
// The XML half of a device database: the list of targets with their printed sizes.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <DeviceDatabase version="1">
//     <Tracking>
//       <ImageTarget name="page_video_loop" size="21 29.7"/>
//       <CylinderTarget name="cylinder_mug" sideLength="9.5" topDiameter="8" bottomDiameter="8"/>
//     </Tracking>
//   </DeviceDatabase>
//
// Parsed with expat. A document type declaration is refused (no entities, no external loads),
// nesting is bounded, the target count is bounded while reading. Unknown attributes and unknown
// elements outside <Tracking> are ignored, so later versions can add to the file; an unknown
// element inside <Tracking> is refused, since the tracker could not match it with the DAT.

#include <string>
#include <string_view>
#include <vector>

#include "devdb/device_database.h"

namespace devdb {

// Targets with name, kind and sizes (no pictures: those live in the DAT), names checked and
// unique. Errors name the line ("line 4: ImageTarget \"x\": size ...").
DeviceDatabaseLoad ParseDeviceDatabaseXml(std::string_view text);

// The XML for targets; numbers are written in their shortest exact form, so they read back equal.
std::string FormatDeviceDatabaseXml(const std::vector<DeviceTarget>& targets);

}  // namespace devdb
