// The support capsule written and read back without a unit: every member
// goes through libzip, on every platform the program is built for.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/SupportCapsule.h"

namespace {

TEST(SupportCapsule, WrittenAndReadBackWithoutAUnit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QDir::toNativeSeparators(dir.filePath("support.zip")).toStdString();
    std::string why;
    ASSERT_EQ(WriteSupportCapsule(path.c_str(), &why), 0) << why;
    SupportCapsule c;
    ASSERT_EQ(ReadSupportCapsule(path.c_str(), &c, &why), 0) << why;
    EXPECT_NE(c.version.find("Quaydesk " QD_VERSION), std::string::npos) << c.version;
    EXPECT_FALSE(c.settings.empty());
}

TEST(SupportCapsule, AFileThatIsNoZipIsRefusedWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QDir::toNativeSeparators(dir.filePath("not.zip")).toStdString();
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a zip file at all", f);
    std::fclose(f);
    SupportCapsule c;
    std::string why;
    EXPECT_EQ(ReadSupportCapsule(path.c_str(), &c, &why), -1);
    EXPECT_FALSE(why.empty());
}

}  // namespace
