#pragma once
// The stored preferences: a small persistent store of string and integer values by key
// (the login session, the signed-up e-mail, first-run flags, the device database timestamp).
// Kept as one JSON file in the data folder. Reads of a key never written give the caller's
// default and write nothing back. Writes stay in memory until Save(), which the owner also
// calls when the app is paused or exits.
//
// Save() is crash-safe (engine/durable_file.h): the new content goes to a temporary file in
// the same folder, is flushed to disk, replaces the old file by rename, and the folder is
// flushed, so after a crash or a power cut at any moment the file holds the old or the new
// content, never a torn mix. The file is readable by its owner
// only (0600, folder 0700): it holds the login session.
//
// A file that cannot be read as stored preferences is reported with one log line, set aside
// as "<file>.corrupt-N" (never overwritten) and the store starts empty.
//
// The values of "SESSIONID", "SID" and "USERID" are registered as log secrets when set or
// loaded, so no log sink shows them; observers get PrefsWrite::secret to mask them too.
//
// Not thread-safe: main thread only, one Prefs object per file.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/durable_file.h"

namespace engine {

struct PrefsWrite {
    enum class Kind { SetString, SetInt, Delete, DeleteAll };
    Kind kind = Kind::SetString;
    std::string key;    // empty for DeleteAll
    std::string value;  // the value as text ("" for deletes); raw even when secret
    bool secret = false;

    // The value for a transcript: Redacted(value) for secret keys, the value otherwise.
    std::string ShownValue() const;
};

class Prefs {
  public:
    // Loads folder / file_name (a missing file is an empty store); creates the folder (0700).
    // `file_ops` carries out the saves (tests record or fail its steps).
    explicit Prefs(std::filesystem::path folder, std::string file_name = "prefs.json",
                   FileOps& file_ops = RealFileOps());
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // The stored value, or `fallback` when the key is missing or holds the other type.
    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    int GetInt(std::string_view key, int fallback = 0) const;
    bool HasKey(std::string_view key) const;

    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the store to disk if anything changed since the last save. False (with an error
    // log line) when the file could not be written; the values stay in memory.
    bool Save();
    bool HasUnsavedChanges() const { return dirty_; }

    // Called after every write (in memory), in the order added; the id removes it.
    int AddObserver(std::function<void(const PrefsWrite&)> observer);
    void RemoveObserver(int id);

    static bool IsSecretKey(std::string_view key);
    // Why a stored file's text would be set aside, or "" when it loads (for the fuzzer).
    static std::string ProblemWithStoredText(std::string_view text);
    const std::filesystem::path& File() const { return file_; }

  private:
    using Value = std::variant<std::string, int>;

    void Load();
    // Fills `loaded` from a stored file's text; "" or why the text is not stored preferences.
    static std::string ReadStoredText(std::string_view text,
                                      std::map<std::string, Value, std::less<>>& loaded);
    void SetAside(const std::string& reason);
    void Notify(const PrefsWrite& write);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    FileOps& file_ops_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    int next_observer_id_ = 1;
    std::map<int, std::function<void(const PrefsWrite&)>> observers_;
};

}  // namespace engine
