/*
 * Owns the GLFW library, one window and its OpenGL ES context, and turns GLFW's callbacks into a
 * queue of plain events. The callbacks are static and find their object through the window's user
 * pointer; input reaches them while TakeEvents polls, and the same call then empties the queue.
 * Pointer positions are converted when the cursor moves and remembered, because button and scroll
 * callbacks carry none. Refresh requests bypass the queue as a flag that TakeRefresh reads and
 * clears.
 */
#include "app/desktop/desktop_window.h"

#include <stdexcept>
#include <utility>

#define GLFW_INCLUDE_ES3
#include <GLFW/glfw3.h>

#include "render/gl_resources.h"

namespace app {
namespace {

DesktopWindow& Owner(GLFWwindow* handle) {
    return *static_cast<DesktopWindow*>(glfwGetWindowUserPointer(handle));
}

// glfwGetError clears the error it returns, so a second call for the same failure would give
// "unknown error".
std::string LastGlfwError() {
    const char* text = nullptr;
    glfwGetError(&text);
    return text ? text : "unknown error";
}

WindowKey KeyOf(int key) {
    switch (key) {
        case GLFW_KEY_ESCAPE:
            return WindowKey::Escape;
        case GLFW_KEY_BACKSPACE:
            return WindowKey::Backspace;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return WindowKey::Return;
        case GLFW_KEY_TAB:
            return WindowKey::Tab;
        case GLFW_KEY_F2:
            return WindowKey::Orientation;
        default:
            return WindowKey::Other;
    }
}

}  // namespace

DesktopWindow::DesktopWindow(int width, int height, const std::string& title) {
    if (!glfwInit())
        throw std::runtime_error("cannot open a window: " + LastGlfwError() +
                                 " (is a display server running? DISPLAY or WAYLAND_DISPLAY)");
    // Hints affect windows created after them, so they must all come before glfwCreateWindow.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) {
        const std::string why = LastGlfwError();
        // A constructor that throws never reaches its destructor, so GLFW is shut down here. The
        // error text is copied first, since GLFW owns the original.
        glfwTerminate();
        throw std::runtime_error("cannot open a window with an OpenGL ES 3 context: " + why);
    }
    // The swap interval applies to the current context, so the context is made current first. With
    // an interval of 1, swaps are paced to the display's refresh.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    // Set before the callbacks are registered, since they dereference it. The deleted copy
    // operations also rule out moves, so the address stays valid.
    glfwSetWindowUserPointer(window_, this);
    glfwSetMouseButtonCallback(window_, OnMouseButton);
    glfwSetCursorPosCallback(window_, OnCursor);
    glfwSetScrollCallback(window_, OnScroll);
    glfwSetKeyCallback(window_, OnKey);
    glfwSetCharCallback(window_, OnChar);
    glfwSetWindowRefreshCallback(window_, OnRefresh);
}

DesktopWindow::~DesktopWindow() {
    glfwDestroyWindow(window_);
    glfwTerminate();
}

std::vector<WindowEvent> DesktopWindow::TakeEvents() {
    glfwPollEvents();
    std::vector<WindowEvent> taken;
    // The swap leaves the queue empty, so no event is handed over twice.
    taken.swap(events_);
    return taken;
}

bool DesktopWindow::CloseRequested() const {
    return glfwWindowShouldClose(window_) != 0;
}

glm::ivec2 DesktopWindow::FramebufferSize() const {
    glm::ivec2 size{0};
    glfwGetFramebufferSize(window_, &size.x, &size.y);
    return size;
}

void DesktopWindow::BindScreen() const {
    const glm::ivec2 size = FramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.x, size.y);
}

render::RgbaImage DesktopWindow::ReadScreen() const {
    const glm::ivec2 size = FramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // This must run before Present, as the back buffer's contents are undefined after a swap.
    return render::ReadBoundFramebuffer(size.x, size.y);
}

void DesktopWindow::Present() {
    glfwSwapBuffers(window_);
}

void DesktopWindow::SetTitle(const std::string& title) {
    glfwSetWindowTitle(window_, title.c_str());
}

void DesktopWindow::Minimise() {
    glfwIconifyWindow(window_);
}

void DesktopWindow::TurnTo(Shape shape) {
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window_, &width, &height);
    // Sizes here are in window units, as glfwSetWindowSize expects, not framebuffer pixels. Asked
    // for Landscape, a 540 by 960 window becomes 960 by 540; asked for Portrait, it is left alone.
    if ((shape == Shape::Landscape) != (width > height))
        glfwSetWindowSize(window_, height, width);
}

// Window coordinates (top-left origin, screen units) to framebuffer pixels from the bottom.
glm::vec2 DesktopWindow::ToScreen(double x, double y) const {
    int window_width = 1;
    int window_height = 1;
    glfwGetWindowSize(window_, &window_width, &window_height);
    const glm::vec2 pixels(FramebufferSize());
    // The lower bound of 1 avoids a division by zero when the window reports no size.
    const glm::vec2 scale =
        pixels / glm::vec2(std::max(window_width, 1), std::max(window_height, 1));
    // In a 540 by 960 window with a 1080 by 1920 framebuffer the scale is 2, so the cursor at
    // (100, 200) becomes (200, 1920 - 400) = (200, 1520).
    return {static_cast<float>(x) * scale.x, pixels.y - static_cast<float>(y) * scale.y};
}

void DesktopWindow::OnMouseButton(GLFWwindow* handle, int button, int action, int /*mods*/) {
    if (button != GLFW_MOUSE_BUTTON_LEFT && button != GLFW_MOUSE_BUTTON_RIGHT)
        return;
    DesktopWindow& self = Owner(handle);
    WindowEvent event;
    event.kind =
        action == GLFW_PRESS ? WindowEvent::Kind::PointerDown : WindowEvent::Kind::PointerUp;
    event.button = button == GLFW_MOUSE_BUTTON_LEFT ? 0 : 1;
    // The position of the last move, or (0, 0) if the cursor has not moved yet.
    event.position = self.cursor_;
    self.events_.push_back(event);
}

void DesktopWindow::OnCursor(GLFWwindow* handle, double x, double y) {
    DesktopWindow& self = Owner(handle);
    self.cursor_ = self.ToScreen(x, y);
    WindowEvent event;
    event.kind = WindowEvent::Kind::PointerMove;
    event.position = self.cursor_;
    self.events_.push_back(event);
}

void DesktopWindow::OnScroll(GLFWwindow* handle, double /*dx*/, double dy) {
    DesktopWindow& self = Owner(handle);
    WindowEvent event;
    event.kind = WindowEvent::Kind::Scroll;
    event.position = self.cursor_;
    event.scroll = static_cast<float>(dy);
    self.events_.push_back(event);
}

void DesktopWindow::OnKey(GLFWwindow* handle, int key, int /*scancode*/, int action, int /*mods*/) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Key;
    event.key = KeyOf(key);
    // GLFW reports press, release and repeat, so a held key keeps arriving as pressed.
    event.pressed = action != GLFW_RELEASE;
    Owner(handle).events_.push_back(event);
}

bool DesktopWindow::TakeRefresh() {
    // The flag starts true, so the first call asks for a full draw. Several requests between two
    // calls count as one.
    return std::exchange(refresh_, false);
}

void DesktopWindow::OnRefresh(GLFWwindow* handle) {
    static_cast<DesktopWindow*>(glfwGetWindowUserPointer(handle))->refresh_ = true;
}

// Typed text arrives apart from key presses: a letter key gives a Key event with WindowKey::Other,
// and its character comes through here.
void DesktopWindow::OnChar(GLFWwindow* handle, unsigned int codepoint) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Character;
    event.character = static_cast<char32_t>(codepoint);
    Owner(handle).events_.push_back(event);
}

}  // namespace app
