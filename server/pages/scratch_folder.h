#pragma once
// A folder of its own inside `parent` ("<parent>/<prefix>XXXXXX", made with mkdtemp), removed
// with all it holds when the object goes: where a publish stages a device database pair, and a
// preview runs the reader's app.

#include <filesystem>
#include <string>

namespace server {

class ScratchFolder {
  public:
    ScratchFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when it could not be made; Error() then says why.
    const std::filesystem::path& Path() const { return path_; }
    const std::string& Error() const { return error_; }

  private:
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace server
