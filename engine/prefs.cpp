/*
 * Holds string and integer preferences in memory and mirrors them to one JSON file. Construction
 * prepares the folder and loads the file; from then on reads touch only the map. Each write
 * changes the map, marks it dirty if something changed, and then tells the observers, while the
 * disk waits for Save. Session values are registered with the log as secrets on their way in,
 * whether set or loaded.
 */
#include "engine/prefs.h"

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/durable_file.h"
#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A stored text of "abcd" with its quotes registers both the six-character form and the bare four
// characters. The length check below stops a lone quote from counting as both ends, which would
// make size - 2 wrap around.
void RegisterSessionSecret(std::string_view value) {
    RegisterSecret(value);
    // Stored in the JSON text form ("\"abc\""); the bare text reaches requests and logs too.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        RegisterSecret(value.substr(1, value.size() - 2));
    }
}

}  // namespace

std::string PrefsWrite::ShownValue() const {
    return secret ? Redacted(value) : value;
}

// file_ is built from folder_, not from the moved-from parameter, so folder_ must stay declared
// first. A folder that cannot be created is logged, and construction carries on.
Prefs::Prefs(fs::path folder, std::string file_name, FileOps& file_ops)
    : folder_(std::move(folder)), file_(folder_ / file_name), file_ops_(file_ops) {
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        LogError("Stored preferences folder " + folder_.string() +
                 " could not be created: " + error.message());
    }
    // Applied on every start, so a folder that already existed with wider permissions is narrowed
    // too.
    chmod(folder_.c_str(), 0700);
    // A temporary file is what a save interrupted before its rename leaves; the stored
    // file still holds the last complete content.
    fs::remove(TempFileOf(file_), error);
    Load();
}

bool Prefs::IsSecretKey(std::string_view key) {
    return key == "SESSIONID" || key == "SID" || key == "USERID";
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return std::string(fallback);
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    return std::string(fallback);
}

int Prefs::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    if (const auto* number = std::get_if<int>(&it->second))
        return *number;
    return fallback;
}

bool Prefs::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

// The secret is registered before Notify, so an observer that logs the raw value already gets it
// masked.
void Prefs::SetString(std::string_view key, std::string_view value) {
    const bool secret = IsSecretKey(key);
    if (secret)
        RegisterSessionSecret(value);
    values_.insert_or_assign(std::string(key), Value(std::string(value)));
    dirty_ = true;
    Notify({PrefsWrite::Kind::SetString, std::string(key), std::string(value), secret});
}

void Prefs::SetInt(std::string_view key, int value) {
    values_.insert_or_assign(std::string(key), Value(value));
    dirty_ = true;
    Notify({PrefsWrite::Kind::SetInt, std::string(key), std::to_string(value), IsSecretKey(key)});
}

void Prefs::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
    }
    // Observers hear of the delete even when the key was absent, but only a real removal makes the
    // store dirty.
    Notify({PrefsWrite::Kind::Delete, std::string(key), "", IsSecretKey(key)});
}

void Prefs::DeleteAll() {
    if (!values_.empty())
        dirty_ = true;
    values_.clear();
    Notify({PrefsWrite::Kind::DeleteAll, "", "", false});
}

bool Prefs::Save() {
    if (!dirty_)
        return true;
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        // Writes whichever type the variant holds, so the text "7" and the number 7 load back as
        // different types. The key is captured under a new name because C++17 lambdas cannot
        // capture a structured binding directly.
        std::visit([&, &name = key](const auto& v) { document[name] = v; }, value);
    }
    const std::string text = document.dump(2) + "\n";
    // An empty result means success. On failure dirty_ stays true, so the next Save tries again.
    const std::string failed = ReplaceFileDurably(file_, text, 0600, file_ops_);
    if (!failed.empty()) {
        LogError("Stored preferences could not be saved: " + failed);
        return false;
    }
    dirty_ = false;
    return true;
}

// Fills the map directly, without marking the store dirty or notifying observers. A file that
// cannot be opened leaves the store empty with no log line.
void Prefs::Load() {
    std::error_code ignored;
    fs::remove(TempFileOf(file_), ignored);  // an unfinished save from a crashed run
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Read into a separate map, so a bad entry halfway through leaves values_ empty rather than
    // partly filled.
    std::map<std::string, Value, std::less<>> loaded;
    const std::string problem = ReadStoredText(buffer.str(), loaded);
    if (!problem.empty())
        return SetAside(problem);
    values_ = std::move(loaded);
    for (const auto& [key, value] : values_) {
        if (!IsSecretKey(key))
            continue;
        if (const auto* text = std::get_if<std::string>(&value))
            RegisterSessionSecret(*text);
    }
}

std::string Prefs::ReadStoredText(std::string_view text,
                                  std::map<std::string, Value, std::less<>>& loaded) {
    // With exceptions turned off, a syntax error comes back as a discarded value.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return "not valid JSON";
    if (!document.is_object())
        return "not a JSON object";
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            loaded.emplace(key, Value(value.get<std::string>()));
        } else if (value.is_number_integer() &&
                   value.get<long long>() >= std::numeric_limits<int>::min() &&
                   value.get<long long>() <= std::numeric_limits<int>::max()) {
            // The range check comes before narrowing to int: 3000000000 exceeds 2147483647, so it
            // falls through and the whole file is refused.
            loaded.emplace(key, Value(value.get<int>()));
        } else {
            return "the value of \"" + key + "\" is neither a text nor an integer";
        }
    }
    return "";
}

std::string Prefs::ProblemWithStoredText(std::string_view text) {
    // The map is thrown away; only the verdict of the same reader that Load uses matters, and no
    // file is touched.
    std::map<std::string, Value, std::less<>> loaded;
    return ReadStoredText(text, loaded);
}

void Prefs::SetAside(const std::string& reason) {
    fs::path kept;
    // Takes the first free number: with .corrupt-1 and .corrupt-2 present, the file becomes
    // .corrupt-3 and the earlier ones survive.
    for (int n = 1;; ++n) {
        kept = file_;
        kept += ".corrupt-" + std::to_string(n);
        if (!fs::exists(kept))
            break;
    }
    std::error_code error;
    fs::rename(file_, kept, error);
    if (error) {
        LogError("Stored preferences in " + file_.string() + " are unreadable (" + reason +
                 ") and could not be set aside: " + error.message() + "; starting empty");
        return;
    }
    LogError("Stored preferences in " + file_.string() + " are unreadable (" + reason +
             "); kept as " + kept.filename().string() + ", starting empty");
}

int Prefs::AddObserver(std::function<void(const PrefsWrite&)> observer) {
    // Ids only grow, and the map is ordered by id, which is what makes observers run in the order
    // they were added.
    const int id = next_observer_id_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void Prefs::RemoveObserver(int id) {
    observers_.erase(id);
}

void Prefs::Notify(const PrefsWrite& write) {
    // Iterates over a copy, so an observer may add or remove observers during the call; one
    // removed midway still receives this write.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer(write);
}

}  // namespace engine
