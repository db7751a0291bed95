// The drawing window at its edges, each case in a process of its own (the
// set-up runs once per process): the state the first paint leaves for every
// frame, a tick before that paint, a resize after it, and a timer that is
// not the frame clock.
#include <gtest/gtest.h>

#include <vector>

#include "DefaultHandlingRecorder.h"
#include "RenderHarness.h"

namespace {

const int kWidth = 640, kHeight = 480;

bool PictureColoursInTheMiddle(const Frame& f) {
    int coloured = 0;
    for (int dy = -40; dy <= 40; dy += 8)
        for (int dx = -40; dx <= 40; dx += 8) {
            const Pixel p = f.at(f.width / 2 + dx, f.height / 2 + dy);
            if (p.r > 0 || p.g > 0) ++coloured;
        }
    return coloured > 60;
}

GLint TexParameter(GLenum name) {
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

GLint Integer(GLenum name) {
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

TEST(DrawWndEdges, FirstPaintLeavesTextureBlendAndDepthStateForTheFrames) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    ASSERT_EQ(1, CDrawWnd::s_nGLInitCount);

    EXPECT_EQ(1, Integer(GL_TEXTURE_BINDING_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint texWidth = 0, texHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
    EXPECT_EQ(512, texWidth);
    EXPECT_EQ(256, texHeight);
    EXPECT_EQ(GL_REPEAT, TexParameter(GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP, TexParameter(GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_NEAREST, TexParameter(GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, TexParameter(GL_TEXTURE_MAG_FILTER));
    GLint envMode = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(GL_MODULATE, envMode);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, Integer(GL_BLEND_SRC));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, Integer(GL_BLEND_DST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_LEQUAL, Integer(GL_DEPTH_FUNC));

    // The surface the pixel format gave: double-buffered, with depth.
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_TRUE(doubleBuffered);
    EXPECT_GE(Integer(GL_DEPTH_BITS), 16);
    EXPECT_EQ(0, glGetError());
}

TEST(DrawWndEdges, TickBeforeTheFirstPaintDrawsNothingButAdvancesTheSpin) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    ::SendMessageA(harness.wnd()->m_hWnd, WM_TIMER, 1, 0);
    EXPECT_FLOAT_EQ(0.2f, CDrawWnd::s_fSpinAngle);
    EXPECT_EQ(0, CDrawWnd::s_nGLInitCount);

    const Frame first = harness.FirstPaint();
    ASSERT_EQ(1, CDrawWnd::s_nGLInitCount);
    EXPECT_FLOAT_EQ(0.4f, CDrawWnd::s_fSpinAngle) << "the first visible frame is one step further";
    // The tick had no context to set a colour in: the first frame still
    // shows the picture's own colours.
    EXPECT_TRUE(PictureColoursInTheMiddle(first));
}

TEST(DrawWndEdges, ResizeKeepsTheViewportAndPerspectiveOfTheFirstPaint) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    RecordDefaultHandling(harness.wnd());

    harness.Resize(kWidth / 2, kHeight);
    const std::vector<DefaultCall> sizes = DefaultCallsOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty()) << "the resize did not reach the window";
    EXPECT_EQ(kWidth / 2, LOWORD(sizes.back().lParam));
    harness.Tick();

    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(kWidth, viewport[2]);
    EXPECT_EQ(kHeight, viewport[3]);

    // The perspective sits on the model-view matrix (the frame pops its own
    // transforms), with the first paint's aspect; the projection matrix is
    // untouched.
    GLdouble modelView[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    const double aspect = (double)kWidth / kHeight;
    const double expected[16] = {f / aspect, 0, 0, 0,  0, f, 0, 0,
                                 0, 0, -1001.0 / 999.0, -1,  0, 0, -2000.0 / 999.0, 0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected[i], modelView[i], 1e-5) << "model-view element " << i;
        EXPECT_DOUBLE_EQ(i % 5 == 0 ? 1.0 : 0.0, projection[i]) << "projection element " << i;
    }
}

TEST(DrawWndEdges, OnlyTimerOneDrawsAFrameOtherTimersGetTheDefaultHandling) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    RecordDefaultHandling(harness.wnd());
    const float spin = CDrawWnd::s_fSpinAngle;

    for (WPARAM id : {(WPARAM)0, (WPARAM)2, (WPARAM)0x10001}) {
        ::SendMessageA(harness.wnd()->m_hWnd, WM_TIMER, id, 0);
        EXPECT_FLOAT_EQ(spin, CDrawWnd::s_fSpinAngle) << "timer " << id << " drew a frame";
        const std::vector<DefaultCall> calls = DefaultCallsOf(WM_TIMER);
        ASSERT_FALSE(calls.empty()) << "timer " << id << " did not reach the default handling";
        EXPECT_EQ(id, calls.back().wParam);
    }
    DefaultCalls().clear();
    harness.Tick();
    EXPECT_FLOAT_EQ(spin + 0.2f, CDrawWnd::s_fSpinAngle);
    EXPECT_TRUE(DefaultCallsOf(WM_TIMER).empty()) << "the frame clock's tick went on to the default handling";
}

}  // namespace
