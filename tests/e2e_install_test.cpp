// The installed tree: `cmake --install` of this build into a fresh prefix,
// then the installed program run from there as a user's desktop would (the
// XDG folders pointing at a fresh home). Catches install rules and the
// program's own look-ups going apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/ProgramLayout.h"
#include "support/ChildProcess.h"
#include "transfer/FlashFileHandler.h"

namespace {

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class InstalledTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/qd-install-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        prefix_ = root_ + "/prefix";
        std::string install = "cmake --install " QD_BINARY_DIR " --prefix " + prefix_ + " > " + root_ + "/install.log";
        ASSERT_EQ(std::system(install.c_str()), 0) << install;
    }
    void TearDown() override {
        SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
        int r = std::system(("rm -rf " + root_).c_str());
        (void)r;
    }
    std::string root_, prefix_;
};

TEST_F(InstalledTree, HoldsWhatTheProgramLooksFor) {
    for (const char *file :
         {"/bin/quaydesk", "/bin/kmx-sim", "/share/applications/example.quaydesk.Quaydesk.desktop",
          "/share/metainfo/example.quaydesk.Quaydesk.metainfo.xml", "/share/icons/hicolor/scalable/apps/quaydesk.svg",
          "/share/man/man1/quaydesk.1.gz", "/share/man/man1/kmx-sim.1.gz"}) {
        EXPECT_TRUE(Exists(prefix_ + file)) << file;
    }
    // The demo's stand-ins are where the installed program looks for them,
    // and read as good images.
    ProgramLayout layout = ReadProgramLayout(prefix_ + "/bin");
    ASSERT_TRUE(layout.installed);
    SetOverlayDirectory((layout.dataDir + "/standin-overlays").c_str());
    EXPECT_EQ(ReadHexFileData(PROGRAM_OVERLAY), 0) << GetOverlayFilePath(PROGRAM_OVERLAY);
    EXPECT_EQ(ReadHexFileData(MEMTEST_OVERLAY), 0) << GetOverlayFilePath(MEMTEST_OVERLAY);
    // Never the maker's files: nothing in an overlays/ folder of the tree.
    EXPECT_FALSE(Exists(layout.dataDir + "/overlays"));
}

TEST_F(InstalledTree, DemoRunsAndKeepsItsSettingsInTheUsersConfigFolder) {
    std::string home = root_ + "/home";
    ASSERT_EQ(std::system(("mkdir -p " + home).c_str()), 0);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    ChildProcess program;
    ASSERT_TRUE(program.Start(prefix_ + "/bin/quaydesk", {"--demo"}));
    // Still running a moment later: the simulator was found beside it and
    // nothing stopped the start-up.
    EXPECT_EQ(program.Wait(1500), -2);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(20000), 0);
    EXPECT_TRUE(Exists(home + "/.config/quaydesk/Quaydesk.ini"));
    // Nothing written beside the installed program, even where it may write.
    EXPECT_FALSE(Exists(prefix_ + "/bin/Quaydesk.ini"));
    EXPECT_FALSE(Exists(prefix_ + "/bin/serial-ports.txt"));
    EXPECT_FALSE(Exists(prefix_ + "/bin/Data"));
}

}  // namespace
