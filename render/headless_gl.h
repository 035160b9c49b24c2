#pragma once
// HeadlessGl: an OpenGL ES 3 context with no window and no display, through EGL on Mesa
// (its surfaceless platform; the software rasteriser when there is no GPU), so pictures of a
// run can be made on a build machine. Made current on construction; one per thread.
//
// The drawing itself (SceneRenderer) only needs some current GLES 3 context: a desktop window
// makes its own and skips this class.
// Throws std::runtime_error naming the failing step when EGL or the context is unavailable.
// One at a time per process: EGL hands every caller the same display, and the destructor
// terminates it (which stops the software rasteriser's threads).

#include <string>

namespace render {

class HeadlessGl {
  public:
    HeadlessGl();
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // "llvmpipe (LLVM ...)" on the software rasteriser.
    std::string RendererName() const;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace render
