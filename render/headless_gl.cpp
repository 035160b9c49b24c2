#include "render/headless_gl.h"

#include <cstdlib>
#include <stdexcept>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

namespace render {
namespace {

[[noreturn]] void Fail(const std::string& step) {
    throw std::runtime_error("cannot draw offscreen: " + step + " failed (EGL error 0x" + [] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(eglGetError()));
        return std::string(hex);
    }() + "); is Mesa's EGL (libegl-mesa0, libgl1-mesa-dri) installed?");
}

EGLDisplay OpenDisplay() {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
        EGLDisplay display =
            get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

HeadlessGl::HeadlessGl() {
    // No shader cache on disk: the few programs compile in milliseconds, a build machine's
    // home folder is no place for one, and its writer thread would outlive the drawing.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
        Fail("opening an EGL display");
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        Fail("eglInitialize");
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        Fail("binding OpenGL ES");
    const EGLint config_wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, config_wanted, &config, 1, &configs);
    const EGLint context_wanted[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, context_wanted);
    if (context == EGL_NO_CONTEXT)
        Fail("creating an OpenGL ES 3 context");
    context_ = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        Fail("making the context current without a surface");
}

HeadlessGl::~HeadlessGl() {
    if (context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // Terminating the display stops the rasteriser's worker threads, so nothing of the
    // drawing outlives its owner (a leak checker at exit would trip over live threads).
    if (display_)
        eglTerminate(display_);
    eglReleaseThread();
}

std::string HeadlessGl::RendererName() const {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

}  // namespace render
