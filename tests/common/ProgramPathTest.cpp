// The program's own path as read from an exe link of /proc, and the two
// places where either program looks for another file of its installation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProgramPath.h"

namespace {

// A link whose target the kernel would have written, in a folder of its own.
class FakeExeLink {
public:
    explicit FakeExeLink(const std::string& target) {
        char folder[] = "/tmp/velomire-exe-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        m_link = m_folder + "/exe";
        if (symlink(target.c_str(), m_link.c_str()) != 0) m_link.clear();
    }
    ~FakeExeLink() {
        if (!m_link.empty()) unlink(m_link.c_str());
        if (!m_folder.empty()) rmdir(m_folder.c_str());
    }
    const std::string& path() const { return m_link; }

private:
    std::string m_folder, m_link;
};

TEST(ProgramPath, IsTheLinksTargetWithoutTheMarkOfAReplacedFile) {
    struct Case {
        const char* target;
        const char* path;
    };
    const Case cases[] = {
        {"/usr/lib/velomire/velomire", "/usr/lib/velomire/velomire"},
        {"/usr/lib/velomire/velomire (deleted)", "/usr/lib/velomire/velomire"},
        {"/opt/a (deleted) b", "/opt/a (deleted) b"},  // the mark only at the end
        {" (deleted)", " (deleted)"},                  // nothing before it: a name, not the mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const FakeExeLink link(c.target);
        ASSERT_FALSE(link.path().empty());
        EXPECT_EQ(common::ProgramPath(link.path()), c.path);
    }
    EXPECT_EQ(common::ProgramPath("/tmp/velomire-no-such-link"), "");
}

TEST(ProgramPath, OwnPathIsTheRunningFileAndItsFolderHoldsIt) {
    const std::string own = common::ProgramPath();
    struct stat ownFile, running;
    ASSERT_EQ(stat(own.c_str(), &ownFile), 0) << own;
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_EQ(ownFile.st_ino, running.st_ino);
    EXPECT_EQ(own, common::ProgramFolder() + own.substr(own.rfind('/')));
}

TEST(ProgramPath, PlacesAreBesideTheProgramAndWhereTheInstallPutsThem) {
    struct Case {
        const char* folder;
        const char* installed;
        const char* beside;
        const char* installedPath;
    };
    const Case cases[] = {
        {"/usr/libexec/velomire", "../../games/velomire", "/usr/libexec/velomire/f", "/usr/games/velomire"},
        {"/usr/lib/x86_64-linux-gnu/xscreensaver", "../../../libexec/./velomire//velomire-idle",
         "/usr/lib/x86_64-linux-gnu/xscreensaver/f", "/usr/libexec/velomire/velomire-idle"},
        {"/a", "../../../b", "/a/f", "/b"},  // no higher than the root
        {"/a", "/usr/lib/velomire/f.so", "/a/f", "/usr/lib/velomire/f.so"},  // absolute: as it is
        {"", "../b", "", ""},                                            // the folder unknown
        {"", "/usr/lib/velomire/f.so", "", "/usr/lib/velomire/f.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.installed);
        const common::Places places = common::PlacesFrom(c.folder, "f", c.installed);
        EXPECT_EQ(places.beside, c.beside);
        EXPECT_EQ(places.installed, c.installedPath);
    }
}

TEST(ProgramPath, BesideWinsOnlyWhereTheFileIsThereWithTheAccessAsked) {
    const std::string own = common::ProgramPath();
    const std::string name = own.substr(own.rfind('/') + 1);
    EXPECT_EQ(common::BesideElseInstalled(name, "/elsewhere/" + name, X_OK), own);
    EXPECT_EQ(common::BesideElseInstalled("velomire-no-such-file", "/elsewhere/f", F_OK), "/elsewhere/f");
    // The program's folder with a file there that no one may run.
    const std::string plain = common::ProgramFolder() + "/velomire-common-test-plain";
    const int fd = open(plain.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << plain;
    close(fd);
    // NOTE: root too: its X_OK needs one x bit, and there is none.
    EXPECT_EQ(common::BesideElseInstalled("velomire-common-test-plain", "/elsewhere/f", X_OK), "/elsewhere/f");
    EXPECT_EQ(common::BesideElseInstalled("velomire-common-test-plain", "/elsewhere/f", F_OK), plain);
    unlink(plain.c_str());
}

}  // namespace
