// The X11 idle source asks the server for every client's resources while an
// inhibitor holds the saver off (XScreenSaverSuspend); a client that ends
// between the listing and that query must not end the watcher. The watcher
// here is a test build in which every listing holds such a client.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "Patience.h"
#include "PrivateXvfb.h"
#include "WaitFor.h"

TEST(X11IdleSource, AClientGoneBetweenTheListingAndItsQueryIsPassedOver) {
    PrivateXvfb xvfb("640x480x24");
    ASSERT_TRUE(xvfb.ok());
    const std::map<std::string, std::string> env = {
        {"DISPLAY", xvfb.display()}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ::testing::TempDir()}};
    auto said = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The server lists its clients by slot, and the source stops at the
    // first that holds the suspension: the gone client must come before the
    // holder. Two clients take the low slots while the holder connects, then
    // end, so that the next clients (the watcher, the gone one) take theirs.
    ChildProcess placeholders[2], holder;
    for (ChildProcess* client : {&placeholders[0], &placeholders[1], &holder}) {
        const std::string clientLog = ::testing::TempDir() + "x-suspend-" + std::to_string(client - placeholders) + ".log";
        ASSERT_TRUE(client->start({VELOMIRE_X_SUSPEND}, env, clientLog));
        ASSERT_TRUE(WaitFor([&] { return said(clientLog).find("ready") != std::string::npos; }, Patient(10000)));
    }
    for (ChildProcess& p : placeholders) p.kill();

    const std::string log = ::testing::TempDir() + "watcher-client-gone.log";
    ChildProcess watcher;
    ASSERT_TRUE(watcher.start({VELOMIRE_IDLE_CLIENT_GONE, "--idle", "1"}, env, log));
    // Idle after a second, held off: the source lists the clients every
    // quarter of a second from then on.
    ASSERT_TRUE(WaitFor([&] { return said(log).find("watching for 1 s") != std::string::npos; }, Patient(10000)))
        << said(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(Patient(3000)));
    EXPECT_TRUE(watcher.running()) << "the watcher ended; it said: " << said(log);
    EXPECT_EQ(std::string::npos, said(log).find("X Error")) << said(log);
}
