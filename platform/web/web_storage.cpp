/*
 * Mirrors one folder of the module's in-memory file system in IndexedDB through Emscripten's
 * IDBFS. Open mounts the folder and starts the first read, whose end comes back from a timer
 * through lumora_storage_opened to the caller's callback; Persist later copies memory to the
 * store. Both work on Module.lumoraStorage, so a Persist before the first Open does nothing.
 */
#include "platform/web/web_storage.h"

#include <emscripten/emscripten.h>

namespace {

void (*g_ready)() = nullptr;

// clang-format off
EM_JS(void, MountStoredFolder, (const char* folder_name), {
    const folder = UTF8ToString(folder_name);
    FS.mkdirTree(folder);
    let mounted = true;
    try {
        FS.mount(IDBFS, {}, folder);
    } catch (error) {
        mounted = false;
        console.warn('lumora: no lasting storage: ' + error);
    }
    Module.lumoraStorage = { folder: folder, mounted: mounted, running: false, again: false };
    const opened = () => setTimeout(() => _lumora_storage_opened(), 0);
    if (!mounted) return opened();
    FS.syncfs(true, (error) => {
        if (error) console.warn('lumora: the stored data could not be read: ' + error);
        opened();
    });
});

EM_JS(void, CopyFolderToStore, (), {
    const storage = Module.lumoraStorage;
    if (!storage || !storage.mounted) return;
    if (storage.running) {
        // However many calls come during a copy, this one flag folds them into a single further
        // copy.
        storage.again = true;
        return;
    }
    const run = () => {
        storage.running = true;
        storage.again = false;
        FS.syncfs(false, (error) => {
            storage.running = false;
            if (error) console.warn('lumora: the data could not be stored: ' + error);
            if (storage.again) run();
        });
    };
    run();
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void lumora_storage_opened() {
    if (g_ready) {
        auto ready = g_ready;
        // Cleared before the call, so a repeated notice runs nothing and the callback may itself
        // call Open.
        g_ready = nullptr;
        ready();
    }
}

namespace platform {

void WebStorage::Open(const std::string& folder, void (*ready)()) {
    g_ready = ready;
    MountStoredFolder(folder.c_str());
}

void WebStorage::Persist() {
    CopyFolderToStore();
}

}  // namespace platform
