// The Debian package: what it holds and the settings entries' options
// (lintian and blhc judge the whole source and binary package in the
// package_checks test: tests/package/check-package.sh).
#include "DaemonSupport.h"

namespace {

// What the package holds.
TEST(Package, HoldsTheModuleItsEntriesAndNoTestBuild) {
    ASSERT_TRUE(g_prepareError.empty()) << g_prepareError;
    std::string listing;
    ASSERT_EQ(0, RunToEnd({"dpkg-deb", "-c", g_deb}, {}, 30000, &listing)) << listing;
    for (const char* path : {"./usr/libexec/xscreensaver/velomire",
                             "./usr/bin/velomire -> ../libexec/xscreensaver/velomire",
                             "./usr/share/xscreensaver/config/velomire.xml",
                             "./usr/share/applications/screensavers/velomire.desktop",
                             "./usr/share/doc/velomire/copyright", "./usr/share/man/man6/velomire.6.gz"})
        EXPECT_NE(std::string::npos, listing.find(path)) << path << "\n" << listing;
    for (const char* absent : {"nopicture", "nomem", "_test", "/etc/"})
        EXPECT_EQ(std::string::npos, listing.find(absent)) << absent << "\n" << listing;

    // The Wayland driver, a module of its own, is where the packaged program
    // looks for it.
    std::string driverDir;
    ASSERT_EQ(0, RunToEnd({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - "
                                       "./usr/libexec/xscreensaver/velomire | grep -ao '/usr/lib/[a-z0-9_/-]*/velomire'",
                           g_deb},
                          {}, 30000, &driverDir))
        << "the program names no drivers' folder";
    driverDir = driverDir.substr(0, driverDir.find('\n'));
    EXPECT_NE(std::string::npos, listing.find("." + driverDir + "/velomire-wayland.so")) << driverDir << "\n" << listing;

    std::string xml;
    ASSERT_EQ(0, RunToEnd({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - "
                                       "./usr/share/xscreensaver/config/velomire.xml",
                           g_deb},
                          {}, 30000, &xml));
    EXPECT_NE(std::string::npos, xml.find("<command arg=\"--root\"/>")) << xml;
    // The frame-rate slider; its default, the program's own 10 ms tick,
    // leaves the pace as it is.
    EXPECT_NE(std::string::npos, xml.find("arg=\"-delay %\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("_label=\"Frame rate\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("default=\"10000\"")) << xml;
    // The settings dialog passes every option on the module's command line.
    for (const std::string attribute : {"arg=\"", "arg-set=\"", "arg-unset=\""})
        for (size_t at = xml.find(attribute); at != std::string::npos; at = xml.find(attribute, at + 1))
            EXPECT_EQ('-', xml[at + attribute.size()]) << xml.substr(at, 40);
}

}  // namespace
