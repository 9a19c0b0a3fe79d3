// A private X server for tests of the desktop window: XvfbFixture starts
// Xvfb on a display number the server picks itself (so that tests running
// at once never share one) and stops it afterwards; beside it helpers find a
// window by its title, read its pixels back, and send it keys, mouse buttons
// and the window manager's close request as synthetic events.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Polls the condition every 20 ms until it holds or the time is up; tells whether it held.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class XvfbFixture : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb is not installed: there is no X server to open a window on";
        ASSERT_TRUE(start_server()) << "Xvfb did not report a display";
        connection_ = XOpenDisplay(display_name_.c_str());
        ASSERT_NE(connection_, nullptr) << "Xvfb on " << display_name_ << " refuses connections";
    }
    // A test closes its own windows' connections first: a client still
    // connected when the server goes sees the connection break.
    void TearDown() override {
        if (connection_) XCloseDisplay(connection_);
        connection_ = nullptr;
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        server_ = -1;
    }

    // ":N", as DISPLAY names it.
    const std::string& display_name() const { return display_name_; }
    // The test's own connection to the server.
    Display* connection() const { return connection_; }

private:
    // Xvfb writes its display number to the descriptor -displayfd names
    // once it accepts connections.
    bool start_server() {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return false;
        server_ = fork();
        if (server_ == 0) {
            close(pipe_ends[0]);
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(pipe_ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        std::string number;
        pollfd reader{pipe_ends[0], POLLIN, 0};
        char c;
        while (poll(&reader, 1, 10000) > 0 && read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_ends[0]);
        display_name_ = ":" + number;
        return server_ > 0 && !number.empty();
    }

    pid_t server_ = -1;
    std::string display_name_;
    Display* connection_ = nullptr;
};

// The first window below the root whose title is the name; 0 when none
// appears within the time.
inline Window find_window_named(Display* display, const std::string& name,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::function<Window(Window)> search = [&](Window parent) -> Window {
        Window root, up, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* title = nullptr;
            if (XFetchName(display, children[i], &title) && title) {
                if (name == title) found = children[i];
                XFree(title);
            }
            if (!found) found = search(children[i]);
        }
        if (children) XFree(children);
        return found;
    };
    Window window = 0;
    wait_until([&] { return (window = search(DefaultRootWindow(display))) != 0; }, limit);
    return window;
}

// A window's pixels as 0xRRGGBB values.
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

inline int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

// Reads the window back from the server (a TrueColor screen, as Xvfb's is).
inline WindowPicture read_window(Display* display, Window window) {
    XSync(display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    WindowPicture picture{attributes.width, attributes.height, {}};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        return static_cast<std::uint32_t>(((pixel & mask) >> mask_shift(mask)) * 255 / (mask >> mask_shift(mask)));
    };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                                     channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return picture;
}

// A key press and its release as a synthetic event, with the modifier state (ShiftMask, ControlMask).
inline void send_key(Display* display, Window window, KeySym symbol, unsigned state = 0) {
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.state = state;
    key.keycode = XKeysymToKeycode(display, symbol);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, &event);
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
    XFlush(display);
}

// A press (ButtonPress) or release (ButtonRelease) of a mouse button at a pixel of the window.
inline void send_button(Display* display, Window window, int type, unsigned button, int x, int y) {
    XEvent event{};
    XButtonEvent& press = event.xbutton;
    press.type = type;
    press.display = display;
    press.window = window;
    press.root = DefaultRootWindow(display);
    press.time = CurrentTime;
    press.same_screen = True;
    press.button = button;
    press.x = x;
    press.y = y;
    XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
}

// What a window manager sends when the window's close button is pressed.
inline void send_close_request(Display* display, Window window) {
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.display = display;
    message.window = window;
    message.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.format = 32;
    message.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
