// Files from outside are read only when they are regular files within their
// bound, and looking at anything else never waits.

#include <chrono>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileFaults.h"
#include "RegularFile.h"
#include "ScopedTempHome.h"

using testsupport::makeTempFolder;

namespace
{
// Each test gets its own temporary folder. The destructor deletes it with everything created
// inside it.
class RegularFiles : public ::testing::Test
{
protected:
    ~RegularFiles() override { folder.deleteRecursively(); }

    juce::File put(const char* name, const std::string& bytes)
    {
        // JUCE deletes a file that it is asked to fill with nothing.
        const auto file = folder.getChildFile(name);
        // The file is returned even when writing fails. EXPECT records the failure without
        // stopping the test.
        EXPECT_TRUE(bytes.empty() ? file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
        return file;
    }

    juce::File link(const char* name, const juce::String& target)
    {
        const auto file = folder.getChildFile(name);
        // symlink does not check its target, so a link to a path that does not exist can be made;
        // the dangling case relies on this.
        EXPECT_EQ(::symlink(target.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        return file;
    }

    const juce::File folder = makeTempFolder("vornide-regular");
};

// Copies the block into a std::string so that EXPECT_EQ can compare and print it. An empty block
// gives an empty string.
std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
} // namespace

// With a bound of 16, a 16-byte file reads as ok and a 17-byte file is tooLarge with no bytes.
// Links are followed to their target's kind. Each read is timed, because opening a FIFO with no
// writer, or reading /dev/zero, could otherwise wait or never end.
TEST_F(RegularFiles, EachKindOfPathGetsItsStatusWithoutWaiting)
{
    constexpr std::size_t bound = 16;
    const auto fifo = folder.getChildFile("fifo");
    // The FIFO is given no writer in this test.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE(folder.getChildFile("folder").createDirectory());

    using Status = RegularFile::Status;
    const struct
    {
        const char* what;
        juce::File file;
        Status status;
        std::string bytes;
    } cases[] = {
        { "a small file", put("small", "<a/>"), Status::ok, "<a/>" },
        { "an empty file", put("empty", ""), Status::ok, "" },
        { "a file of exactly the bound", put("bound", std::string(bound, 'x')), Status::ok, std::string(bound, 'x') },
        { "a file one byte over the bound", put("over", std::string(bound + 1, 'x')), Status::tooLarge, "" },
        { "a link to a regular file", link("good-link", folder.getChildFile("small").getFullPathName()), Status::ok, "<a/>" },
        { "nothing at all", folder.getChildFile("absent"), Status::missing, "" },
        { "a link that leads nowhere", link("dangling", folder.getChildFile("absent").getFullPathName()), Status::missing, "" },
        { "a folder", folder.getChildFile("folder"), Status::notRegular, "" },
        { "a FIFO without a writer", fifo, Status::notRegular, "" },
        { "a link to an endless device", link("zero", "/dev/zero"), Status::notRegular, "" },
        { "a link to a FIFO", link("fifo-link", fifo.getFullPathName()), Status::notRegular, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        const auto contents = RegularFile::read(c.file, bound);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(contents.status, c.status);
        EXPECT_EQ(bytesOf(contents.bytes), c.bytes);
    }
}

TEST_F(RegularFiles, AFileThatMayNotBeReadIsUnreadable)
{
    const auto file = put("secret", "<a/>");
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);

    testsupport::ScopedPermissionsObeyed obeyed;
    // The check below only holds where permission bits are enforced, so the test stops here when
    // active() is false.
    ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
    const auto contents = RegularFile::read(file, 16);
    EXPECT_EQ(contents.status, RegularFile::Status::unreadable);
    // The status keeps the errno value, and describe turns EACCES into the standard system text.
    EXPECT_EQ(contents.error, EACCES);
    EXPECT_EQ(contents.bytes.getSize(), 0u);
    EXPECT_EQ(RegularFile::describe(contents.status, contents.error), "Permission denied");
}
