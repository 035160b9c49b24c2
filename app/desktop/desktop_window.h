#pragma once
// DesktopWindow: the reader's screen on a desk — a resizable GLFW window with an OpenGL ES 3
// context made through EGL (the same API the offscreen pictures use, so render/ draws into
// either), and what the reader does to it as a queue of plain events.
//
//   app::DesktopWindow window(540, 960, "Lumora");
//   while (!window.CloseRequested()) {
//       for (const app::WindowEvent& event : window.TakeEvents()) ...
//       window.BindScreen();  renderer.Draw(...);  window.Present();
//   }
//
// Positions are framebuffer pixels from the lower-left corner (the app's screen frame), so
// a HiDPI window still hands the app the pixels it draws. Throws std::runtime_error naming
// the step when there is no display or no GLES 3 context. One per process, main thread only.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "render/rgba_image.h"

struct GLFWwindow;

namespace app {

enum class WindowKey { Escape, Backspace, Return, Tab, Orientation, Other };

struct WindowEvent {
    enum class Kind { PointerDown, PointerUp, PointerMove, Scroll, Key, Character };
    Kind kind = Kind::PointerMove;
    int button = 0;  // 0 left, 1 right (pointer events)
    glm::vec2 position{0.0f};
    float scroll = 0.0f;               // wheel notches, positive away from the reader
    WindowKey key = WindowKey::Other;  // Key events
    bool pressed = true;               // Key: pressed (or repeated), false when released
    char32_t character = 0;            // Character: a typed Unicode character
};

class DesktopWindow {
  public:
    DesktopWindow(int width, int height, const std::string& title);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Polls the system and hands over what happened since the last call.
    std::vector<WindowEvent> TakeEvents();
    bool CloseRequested() const;
    // The drawable size in pixels (width, height).
    glm::ivec2 FramebufferSize() const;
    // Makes the window's default framebuffer the target of drawing, over its whole size.
    void BindScreen() const;
    // The picture drawn since BindScreen, before Present (screenshots).
    render::RgbaImage ReadScreen() const;
    void Present();
    // The system asked for the window's picture again (it was uncovered or resized) since the
    // last call: the next frame must be drawn even if nothing in it changed.
    bool TakeRefresh();
    void SetTitle(const std::string& title);
    // The app went to the background (the back key): the window is iconified.
    void Minimise();
    enum class Shape { Portrait, Landscape };
    // The phone was turned: the window takes that shape, its long and short sides swapped.
    void TurnTo(Shape shape);

  private:
    static void OnMouseButton(GLFWwindow* handle, int button, int action, int mods);
    static void OnCursor(GLFWwindow* handle, double x, double y);
    static void OnScroll(GLFWwindow* handle, double dx, double dy);
    static void OnKey(GLFWwindow* handle, int key, int scancode, int action, int mods);
    static void OnChar(GLFWwindow* handle, unsigned int codepoint);
    static void OnRefresh(GLFWwindow* handle);
    glm::vec2 ToScreen(double x, double y) const;

    GLFWwindow* window_ = nullptr;
    glm::vec2 cursor_{0.0f};
    std::vector<WindowEvent> events_;
    bool refresh_ = true;
};

}  // namespace app
