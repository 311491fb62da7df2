// Files put in place: the permission bits a write gives.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "FileFaults.h"
#include "FileInPlace.h"
#include "ScopedTempHome.h"

using namespace testsupport;

namespace
{
class FilesInPlace : public ::testing::Test
{
protected:
    ~FilesInPlace() override { folder.deleteRecursively(); }

    const juce::File folder = makeTempFolder("vornide-inplace");
};
} // namespace

// A file written with permission bits has exactly those, whatever the umask,
// and a file written without them gets what a new file gets.
TEST_F(FilesInPlace, AWriteGivesTheFileExactlyTheBitsAsked)
{
    for (const mode_t mask : { 022u, 077u, 0u })
        for (const int mode : { 0600, 0640, 0400, 0644, 0664, 0, -1 })
        {
            SCOPED_TRACE("umask " + std::to_string(mask) + ", mode " + std::to_string(mode));
            ScopedUmask umask(mask);
            const auto bits = mode < 0 ? std::optional<mode_t>() : std::optional<mode_t>(static_cast<mode_t>(mode));
            const int expected = mode < 0 ? static_cast<int>(0666 & ~mask) : mode;

            const auto target = folder.getChildFile("target");
            ASSERT_EQ(FileInPlace::write(target, "bytes", 5, bits), 0);
            EXPECT_EQ(modeOf(target), expected);
            ASSERT_TRUE(folder.deleteRecursively());
            ASSERT_TRUE(folder.createDirectory());
        }
}
