// The X server going away in the middle of a run: the process ends at once
// with code 0 instead of hanging or crashing. The run happens in a child
// process, since ending the process is the point.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "PrivateXvfb.h"
#include "platform.h"

namespace {

int g_readyFd = -1;

// Draws a frame on every tick, as the saver does, and reports the first one.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static HGLRC context;
    if (message == WM_TIMER) {
        HDC dc = GetDC(hwnd);
        if (context == NULL) {
            PIXELFORMATDESCRIPTOR pfd = {};
            pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
            pfd.iPixelType = PFD_TYPE_RGBA;
            SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
            context = wglCreateContext(dc);
            wglMakeCurrent(dc, context);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(dc);
        ReleaseDC(hwnd, dc);
        if (g_readyFd >= 0) {
            (void)!write(g_readyFd, "r", 1);
            close(g_readyFd);
            g_readyFd = -1;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

[[noreturn]] void RunUntilTheServerGoes(int readyFd) {
    g_readyFd = readyFd;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "Frames";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Frames", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150,
                                NULL, NULL, NULL, NULL);
    if (hwnd == NULL) _exit(98);
    SetTimer(hwnd, 1, 10, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    _exit(99);  // the loop must not end by itself
}

TEST(ServerLoss, EndsTheProcessWithCodeZero) {
    PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        RunUntilTheServerGoes(ready[1]);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child drew no frame";
    close(ready[0]);
    xvfb.kill();

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the process kept running without its server";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
