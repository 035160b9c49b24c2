#pragma once
// The app's persistent data folder in a browser (the stored preferences, the device id, the
// device database, the asset cache): the folder lives in the module's memory and is kept in
// the page's IndexedDB, so the next visit finds it as it was.
//
// Writes land in memory first (a file is replaced whole by rename, as everywhere); Persist()
// copies what changed to IndexedDB in one transaction, so a reload during it keeps the state
// before it or the state after it, never a mix. The session persists every second and when the
// page is hidden (a phone switching apps), so a reload loses at most the last second.
//
// Not for: anything but one folder per page; call from the main thread only.

#include <string>

namespace platform {

class WebStorage {
  public:
    // Mounts `folder` over IndexedDB and fills it with what the last visit kept, then calls
    // `ready` on the main thread (later, never inside this call). When the browser refuses
    // IndexedDB (a private window may), the folder stays in memory only and `ready` is still
    // called: the app runs, it just forgets at the next visit.
    static void Open(const std::string& folder, void (*ready)());
    // Copies what changed since the last copy to IndexedDB. One copy runs at a time; a call
    // while one runs makes one more copy after it.
    static void Persist();
};

}  // namespace platform
