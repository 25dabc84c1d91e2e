// Where the program finds its own files and the user's: the build tree, an
// installed <prefix>/bin with <prefix>/share/quaydesk, the XDG folders, and
// the overlay files looked for in order on an installed program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ProgramLayout.h"
#include "app/toolkit/Toolkit.h"
#include "support/HardwareFixture.h"
#include "transfer/FlashFileHandler.h"

namespace {

void Shell(const std::string &command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_ = false;
};

class TempTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/qd-layout-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
    }
    void TearDown() override {
        int r = std::system(("rm -rf " + root_).c_str());
        (void)r;
    }
    std::string root_;
};

TEST_F(TempTree, InstalledPrefixKeepsDataInShareAndSettingsInTheUsersConfigFolder) {
    Shell("mkdir -p " + root_ + "/usr/bin " + root_ + "/usr/share/quaydesk/standin-overlays");
    ProgramLayout layout = ReadProgramLayout(root_ + "/usr/bin");
    EXPECT_TRUE(layout.installed);
    EXPECT_EQ(layout.dataDir, root_ + "/usr/share/quaydesk");
    // <prefix>/bin is writable here (as /usr/bin is for root), yet the
    // program's settings must not land beside the installed executable.
    ASSERT_EQ(access((root_ + "/usr/bin").c_str(), W_OK), 0);
    ScopedEnv config("XDG_CONFIG_HOME", (root_ + "/config").c_str());
    EXPECT_EQ(ChooseProgramDirectory("", layout), root_ + "/config/quaydesk");
    EXPECT_EQ(access((root_ + "/config/quaydesk").c_str(), W_OK), 0);
    // --config-dir still wins.
    EXPECT_EQ(ChooseProgramDirectory(root_ + "/mine", layout), root_ + "/mine");
}

TEST_F(TempTree, BuildFolderIsItsOwnDataAndProgramDirectory) {
    // A writable folder that is not an installed bin/: today's behaviour,
    // everything beside the executable.
    for (const std::string &dir : {root_ + "/build", root_ + "/tools/bin"}) {
        SCOPED_TRACE(dir);
        Shell("mkdir -p " + dir);
        ProgramLayout layout = ReadProgramLayout(dir);
        EXPECT_FALSE(layout.installed);
        EXPECT_EQ(layout.dataDir, dir);
        EXPECT_EQ(ChooseProgramDirectory("", layout), dir);
    }
    // The real build tree: the demo's stand-ins are beside the program.
    ProgramLayout build = ReadProgramLayout(QD_BINARY_DIR);
    EXPECT_FALSE(build.installed);
    EXPECT_EQ(access((build.dataDir + "/standin-overlays/programming-overlay.s19").c_str(), R_OK), 0);
}

TEST(UserOverlayFolders, FollowTheXdgVariables) {
    const struct {
        const char *legend;
        const char *home, *dataHome, *dataDirs;
        std::vector<std::string> expected;
    } cases[] = {
        {"unset",
         "/home/skipper",
         nullptr,
         nullptr,
         {"/home/skipper/.local/share/quaydesk/overlays", "/usr/local/share/quaydesk/overlays",
          "/usr/share/quaydesk/overlays"}},
        {"set",
         "/home/skipper",
         "/data/me",
         "/opt/share:/usr/share/",
         {"/data/me/quaydesk/overlays", "/opt/share/quaydesk/overlays", "/usr/share/quaydesk/overlays"}},
        {"relative entries are ignored",
         "/home/skipper",
         "rel/data",
         "rel:/usr/share::",
         {"/home/skipper/.local/share/quaydesk/overlays", "/usr/share/quaydesk/overlays"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        ScopedEnv home("HOME", c.home);
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(UserOverlayFolders(), c.expected);
    }
}

// An installed program looks for each overlay file in the user's data folder
// first, then in the system's; where none holds it, the user's folder is the
// place it names. --overlay-dir beats both.
class OverlaySearch : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        char dir[] = "/tmp/qd-overlay-search-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        user_ = root_ + "/user";
        system_ = root_ + "/system";
        Shell("mkdir -p " + user_ + " " + system_);
        SetOverlayDirectory(nullptr);
        SetOverlaySearchFolders({user_, system_});
    }
    void TearDown() override {
        SetOverlaySearchFolders({});
        SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
        int r = std::system(("rm -rf " + root_).c_str());
        (void)r;
        HardwareFixture::TearDown();
    }
    void CopyStandIn(const char *name, const std::string &to) {
        Shell(std::string("cp " QD_BINARY_DIR "/standin-overlays/") + name + " " + to + "/");
    }
    std::string root_, user_, system_;
};

TEST_F(OverlaySearch, EachFileIsTakenFromTheFirstFolderThatHoldsIt) {
    CopyStandIn("programming-overlay.s19", system_);
    CopyStandIn("memory-test-overlay.s19", system_);
    CopyStandIn("memory-test-overlay.s19", user_);
    EXPECT_EQ(std::string(GetOverlayFilePath(PROGRAM_OVERLAY)), system_ + "/programming-overlay.s19");
    EXPECT_EQ(std::string(GetOverlayFilePath(MEMTEST_OVERLAY)), user_ + "/memory-test-overlay.s19");
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 1);
    EXPECT_EQ(_MemTestOverlayDataValid, 1);
    EXPECT_TRUE(ToolkitPopups().empty());

    // --overlay-dir names the one folder, whatever the others hold.
    SetOverlayDirectory(root_.c_str());
    EXPECT_EQ(std::string(GetOverlayFilePath(PROGRAM_OVERLAY)), root_ + "/programming-overlay.s19");
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 0);
}

TEST_F(OverlaySearch, MissingFilesNameEveryFolderLookedInAndTheUsersAsTheirPlace) {
    int before = LogLines();
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 0);
    EXPECT_EQ(LogLines(), before + 1);
    EXPECT_EQ(LogLine(0), " Overlay files programming-overlay.s19 and memory-test-overlay.s19 not found in " + user_ +
                              " or " + system_ + " (needed only for a KMX-B Inclusion List and the Memory Test)");
    EXPECT_EQ(std::string(GetOverlayFilePath(PROGRAM_OVERLAY)), user_ + "/programming-overlay.s19");
    EXPECT_EQ(RefuseWithoutOverlay(MEMTEST_OVERLAY), 1);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_NE(ToolkitPopups()[0].text.find("memory-test-overlay.s19 into the folder\n" + user_ + "\n"),
              std::string::npos)
        << ToolkitPopups()[0].text;
}

}  // namespace
