/*
 * Draws a flashlit wall in an X11 window on a private X server and checks the pixels read back.
 * SetUp starts the server, waits for its display number and puts it in the environment; this must
 * come before DesktopWindow::Create, as SDL picks its video driver and display from there. The
 * test body's window and engine are gone before TearDown stops the server.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"

extern char** environ;

namespace karvoth::testing {

namespace {

// A private X server for one test: Xvfb picks a free display itself
// (-displayfd), so parallel runs never collide; it is stopped in TearDown.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen",  "0",
                              "800x600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Xvfb's chatter stays out of the test log.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv),
                             environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy closed, the child holds the write end alone: if it dies early,
        // read sees end of file and the loop below ends without waiting out the timeout.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            GTEST_SKIP() << "Xvfb could not be started";
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Reads one byte at a time up to the newline, so "99" and a newline give DISPLAY ":99".
        // The 10 s limit holds for each wait, not for the whole number.
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) GTEST_SKIP() << "Xvfb did not start within 10 s";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    void TearDown() override {
        // TearDown also runs after a skip in SetUp. The check matters because kill with pid -1
        // would signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    pid_t pid_ = -1;
};

}  // namespace

TEST_F(X11WindowTest, DrawsALitSceneThroughGlx) {
    std::shared_ptr<DesktopWindow> window;
    Engine engine{EngineConfig{.name = "x11", .dataDir = "", .inMemorySettings = true}};
    std::string err;
    window =
        DesktopWindow::Create(WindowOptions{.width = 320, .height = 240, .vsync = false}, &err);
    ASSERT_TRUE(window) << err;
    EXPECT_EQ(window->videoDriver(), "x11");
    GlRenderSystem* installed =
        Rendering(engine).SetBackend(std::make_unique<GlRenderSystem>(engine, window));
    ASSERT_NE(installed, nullptr);
    GlRenderSystem& gl = *installed;
    ASSERT_TRUE(gl.ok());

    GameObject* wall = engine.CreateGameObject("Wall");
    wall->transform().SetPosition({0, 0, 4});
    wall->transform().SetLocalScale({10, 10, 0.2f});
    wall->AddComponent<MeshRenderer>(PrimitiveType::Box,
                                     MakeMaterial("Wall", Color(0.7f, 0.7f, 0.7f)));
    GameObject* cam = engine.CreateGameObject("Camera");
    cam->AddComponent<Camera>();
    GameObject* flash = engine.CreateGameObject("FlashLight", &cam->transform());
    auto* spot = flash->AddComponent<Light>(LightType::Spot);
    spot->spotAngle = 30;
    spot->intensity = 2;
    spot->shadows = LightShadows::Hard;

    engine.Step(1.0f / 60.0f);  // draws and presents through the X server
    // Step has already presented its frame, so a fresh one is drawn right before the read-back.
    gl.DrawFrame();
    int w = 0, h = 0;
    std::vector<uint8_t> px = gl.ReadPixels(w, h);
    ASSERT_EQ(w, 320);
    // Green stands for brightness, as the wall is grey. With four bytes a pixel, (160, 120) is at
    // (120 * 320 + 160) * 4 + 1 = 154241.
    auto luma = [&](int x, int y) { return px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 1]; };
    EXPECT_GT(luma(160, 120), 60);
    // The beam must light the middle and leave the corner dim: with 90 in the centre, the corner
    // has to stay below 30.
    EXPECT_LT(luma(5, 5), luma(160, 120) / 3);
    auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(gl.SaveScreenshot((dir / "x11_wall.png").string()));
}

}  // namespace karvoth::testing
