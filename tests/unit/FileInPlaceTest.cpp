// Files put in place: the permission bits a write gives, a set-aside that
// never replaces what is under a name, and a leftover folder claimed before
// it is emptied, whoever else is at work on it.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DiskEntries.h"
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

    juce::File put(const juce::File& file, const std::string& bytes)
    {
        EXPECT_TRUE(file.getParentDirectory().createDirectory());
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size())) << file.getFullPathName();
        return file;
    }

    const juce::File folder = makeTempFolder("vornide-inplace");
};

// What is under a name, links not followed: its inode and kind, or nothing.
struct Identity
{
    ino_t inode = 0;
    mode_t kind = 0;

    static Identity of(const juce::File& file)
    {
        struct stat info {};
        if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};
        return { info.st_ino, static_cast<mode_t>(info.st_mode & S_IFMT) };
    }

    bool exists() const { return kind != 0; }
    bool operator==(const Identity&) const = default;
};

std::string contentOf(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}
} // namespace

// Whatever lies under the new name, the entry does not replace it: the
// rename fails with EEXIST and both stay as they were. Where the file system
// refuses renameat2's flag, a link does the same, for a folder too.
TEST_F(FilesInPlace, RenamesNeverReplaceAnything)
{
    enum Kind { nothing, file, fifo, linkToNowhere, folderWithAFile, emptyFolder };
    const auto make = [&](const juce::File& at, Kind kind)
    {
        switch (kind)
        {
            case nothing: break;
            case file: put(at, "bytes"); break;
            case fifo: makeFifo(at); break;
            case linkToNowhere: makeLink(at, folder.getChildFile("nowhere").getFullPathName()); break;
            case folderWithAFile: put(at.getChildFile("inside"), "inside"); break;
            case emptyFolder: ASSERT_TRUE(at.createDirectory()); break;
        }
    };
    const struct
    {
        const char* name;
        int (*rename)(const juce::File&, const juce::File&);
    } ways[] = { { "renameat2", &FileInPlace::renameWithoutReplacing }, { "by a link", &FileInPlace::renameByLink } };

    for (const auto& way : ways)
        for (const Kind source : { file, fifo, linkToNowhere, folderWithAFile })
            for (const Kind destination : { nothing, file, linkToNowhere, folderWithAFile, emptyFolder })
            {
                SCOPED_TRACE(std::string(way.name) + ": source kind " + std::to_string(source) + ", destination kind "
                             + std::to_string(destination));
                const auto from = folder.getChildFile("from"), to = folder.getChildFile("to");
                make(from, source);
                make(to, destination);
                const auto fromBefore = Identity::of(from), toBefore = Identity::of(to);
                ASSERT_TRUE(fromBefore.exists());

                const bool replaces = destination == nothing;
                EXPECT_EQ(way.rename(from, to), replaces ? 0 : EEXIST);
                if (replaces)
                {
                    EXPECT_FALSE(Identity::of(from).exists());
                    EXPECT_EQ(Identity::of(to), fromBefore);
                }
                else
                {
                    EXPECT_EQ(Identity::of(from), fromBefore);
                    EXPECT_EQ(Identity::of(to), toBefore);
                }
                if (source == folderWithAFile && replaces)
                {
                    EXPECT_EQ(contentOf(to.getChildFile("inside")), "inside");
                }
                ASSERT_TRUE(folder.deleteRecursively());
                ASSERT_TRUE(folder.createDirectory());
            }
}

// A name taken, by a file or by a link that leads nowhere (which JUCE's
// getNonexistentSibling takes for free), passes the entry on to the next
// name as JUCE numbers them; what was there stays.
TEST_F(FilesInPlace, ASetAsideTakesTheFirstFreeNameAndKeepsWhatIsThere)
{
    const auto wanted = folder.getChildFile("VORNIDE.settings.damaged");
    const auto numbered = [&](int n) { return folder.getChildFile("VORNIDE.settings(" + juce::String(n) + ").damaged"); };

    const auto first = FileInPlace::renameToFreeName(put(folder.getChildFile("one"), "one"), wanted);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.file, wanted);

    makeLink(numbered(2), folder.getChildFile("nowhere").getFullPathName());
    put(numbered(3), "earlier");
    const auto moved = FileInPlace::renameToFreeName(put(folder.getChildFile("two"), "two"), wanted);
    EXPECT_EQ(moved.error, 0);
    EXPECT_EQ(moved.file, numbered(4));

    const auto written = FileInPlace::writeUnderFreeName(wanted, "three", 5);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.file, numbered(5));

    EXPECT_EQ(entriesBelow(folder), (std::map<std::string, std::string> {
                                        { "VORNIDE.settings.damaged", "one" },
                                        { "VORNIDE.settings(2).damaged", "-> " + folder.getChildFile("nowhere").getFullPathName().toStdString() },
                                        { "VORNIDE.settings(3).damaged", "earlier" },
                                        { "VORNIDE.settings(4).damaged", "two" },
                                        { "VORNIDE.settings(5).damaged", "three" },
                                    }));

    // Nothing to move: the failure is said, and nothing is made.
    const auto missing = FileInPlace::renameToFreeName(folder.getChildFile("absent"), wanted);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.file, juce::File());
    EXPECT_EQ(entriesBelow(folder).size(), 5u);
}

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
            const auto aside = FileInPlace::writeUnderFreeName(folder.getChildFile("aside"), "bytes", 5, bits);
            ASSERT_EQ(aside.error, 0);
            EXPECT_EQ(modeOf(aside.file), expected);
            ASSERT_TRUE(folder.deleteRecursively());
            ASSERT_TRUE(folder.createDirectory());
        }
}

// An instance whose clock differs takes another's staging folder for an old
// leftover and removes it, while the owner, done filling it, renames it into
// its place. The removal holds the folder open as it empties it: it must
// never go on inside what the owner made of it. The folder is claimed first,
// so the owner's rename, made once the removal has begun, finds no staging
// folder; what it would have made stays missing, never half emptied.
TEST_F(FilesInPlace, ALeftoverFolderIsClaimedBeforeItIsEmptied)
{
    const int files = 5000;
    const auto staging = folder.getChildFile(".vornide-00000000000000aa.tmp");
    const auto made = folder.getChildFile("Made");
    for (int i = 0; i < files; ++i)
        put(staging.getChildFile("file" + juce::String(i)), "x");
    setModifiedFromNow(staging, -(FileInPlace::leftoverAge.count() + 60));

    std::atomic<bool> done { false };
    std::thread cleanUp([&] {
        FileInPlace::removeLeftoversIn(folder, FileInPlace::Kinds::filesAndFolders);
        done = true;
    });
    // The owner renames once the removal has visibly begun: the staging name
    // is gone, or a file in it is.
    while (staging.isDirectory() && staging.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == files && ! done)
        std::this_thread::yield();
    const int renamed = std::rename(staging.getFullPathName().toRawUTF8(), made.getFullPathName().toRawUTF8());
    const int error = errno;
    cleanUp.join();

    EXPECT_NE(renamed, 0) << made.getNumberOfChildFiles(juce::File::findFilesAndDirectories) << " files left in it";
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(made.exists());
    EXPECT_TRUE(entriesBelow(folder).empty());
}
