#include "Disk.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Afx.h"
#include "BinaryData.h"
#include "FileInPlace.h"

namespace
{
// Same text as the application's name.
const char* const rootFolderName = "VORNIDE";

// The packed factory presets, read in place; open for one call only.
struct PackedPresets
{
    juce::MemoryInputStream stream { BinaryData::presets_zip, static_cast<size_t>(BinaryData::presets_zipSize), false };
    juce::ZipFile zip { stream };
};

// Writes one file entry of the archive to the target, in place at once, in
// a folder that must exist. An entry whose folder is reached through a
// symbolic link below the root fails, as JUCE's extraction has it. Empty on
// success, else why not, with names as the archive gives them.
juce::String unpackEntry(PackedPresets& packed, int index, const juce::File& root, const juce::File& target)
{
    const auto* entry = packed.zip.getEntry(index);
    for (auto f = target.getParentDirectory(); f != root && f.isAChildOf(root); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return f.getRelativePathFrom(root) + " is a symbolic link";

    juce::MemoryBlock bytes;
    if (const std::unique_ptr<juce::InputStream> in(packed.zip.createStreamForEntry(index)); in != nullptr)
        in->readIntoMemoryBlock(bytes);
    if (static_cast<juce::int64>(bytes.getSize()) != entry->uncompressedSize)
        return entry->filename + ": the packed copy cannot be read";

    // An empty folder in the way goes, as JUCE's extraction deletes it.
    if (target.isDirectory() && ! target.isSymbolicLink())
        (void) target.deleteFile();
    if (const int error = FileInPlace::write(target, bytes.getData(), bytes.getSize()); error != 0)
        return entry->filename + ": " + FileInPlace::reasonFor(error);
    (void) target.setLastModificationTime(entry->fileTime);
    return {};
}

// Makes the folders below the base down to the folder, one plain mkdir each.
// The base itself is never made: when it vanished, this fails instead of
// bringing it back. 0, or the errno of the failure.
int makeFoldersBelow(const juce::File& base, const juce::File& folder)
{
    if (folder == base || ! folder.isAChildOf(base))
        return 0;
    if (const int error = makeFoldersBelow(base, folder.getParentDirectory()); error != 0)
        return error;
    if (::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return 0;
    return errno == EEXIST && folder.isDirectory() && ! folder.isSymbolicLink() ? 0 : errno;
}

// The folder an unpack stages "Factory" in, made anew and held open for as
// long as this lives: the open folder keeps its inode, so a folder that
// another program made under the same name meanwhile can never pass for it.
class Staging
{
public:
    explicit Staging(const juce::File& name) : folder(name)
    {
        const auto* path = folder.getFullPathName().toRawUTF8();
        if (::mkdir(path, 0777) != 0)
            error = errno;
        else if ((fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0)
        {
            error = errno;
            // Only an empty folder goes: nothing was written into it yet.
            ::rmdir(path);
        }
    }

    ~Staging()
    {
        if (fd >= 0)
            ::close(fd);
    }

    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // 0 when the folder was made, else the errno of the failure.
    int failure() const { return error; }

    // The folder's name still leads to the folder this made.
    bool stillOurs() const
    {
        struct stat ours {}, named {};
        return fd >= 0 && ::fstat(fd, &ours) == 0 && ::lstat(folder.getFullPathName().toRawUTF8(), &named) == 0
               && S_ISDIR(named.st_mode) && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
    }

    void removeIfOurs() const
    {
        std::error_code ignored;
        if (stillOurs())
            std::filesystem::remove_all(folder.getFullPathName().toStdString(), ignored);
    }

    const juce::File folder;

private:
    int fd = -1;
    int error = 0;
};

// Where an entry of the archive goes: those of "Factory" into the staging
// folder, the others to their places below the root.
juce::File targetOf(const juce::String& name, const juce::File& root, const juce::File& staging)
{
    // "/" is the archive's own separator, whatever PATH_DELIMITER says.
    const juce::String factoryPrefix = Afx::PRESET_DIR_FACTORY + "/";
    return name.startsWith(factoryPrefix) ? staging.getChildFile(name.substring(factoryPrefix.length()))
                                          : root.getChildFile(name);
}

// Writes one entry of the archive. Below the staging folder nothing is made
// with JUCE's createDirectory, which makes missing parents: a staging folder
// that was removed meanwhile must not come back half filled.
juce::String unpackOne(PackedPresets& packed, int index, const juce::File& root, const juce::File& staging)
{
    const auto name = packed.zip.getEntry(index)->filename;
    const auto target = targetOf(name, root, staging);
    // Nothing but the staging folder may make "Factory", not even in part.
    const auto factory = root.getChildFile(Afx::PRESET_DIR_FACTORY);
    const bool staged = target == staging || target.isAChildOf(staging);
    if (! target.isAChildOf(root) || (! staged && (target == factory || target.isAChildOf(factory))))
        return name + " lies outside it";

    const bool folderEntry = name.endsWith("/");
    const auto folder = folderEntry ? target : target.getParentDirectory();
    if (staged)
    {
        if (const int error = makeFoldersBelow(staging, folder); error != 0)
            return name + ": " + FileInPlace::reasonFor(error);
    }
    else if (const auto made = folder.createDirectory(); made.failed())
        return name + ": " + made.getErrorMessage();
    return folderEntry ? juce::String() : unpackEntry(packed, index, root, target);
}

// Every file the unpack wrote into the staging folder is there, as large as
// packed. Empty when so, else which is not.
juce::String checkStaged(PackedPresets& packed, const juce::File& root, const juce::File& staging)
{
    for (int i = 0; i < packed.zip.getNumEntries(); ++i)
    {
        const auto* entry = packed.zip.getEntry(i);
        const auto target = targetOf(entry->filename, root, staging);
        if (entry->filename.endsWith("/") || ! target.isAChildOf(staging))
            continue;
        struct stat info {};
        if (::lstat(target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG(info.st_mode)
            || info.st_size != entry->uncompressedSize)
            return entry->filename + " was removed or changed meanwhile";
    }
    return {};
}

// Every entry of the archive: those of "Factory" into a staging folder beside
// it, which becomes "Factory" only once all its entries are written there
// and found in place, so a failure leaves "Factory" missing and the next
// set-up unpacks again. The others go to their places one file at a time.
// When another instance made "Factory" first, this copy goes and the unpack
// counts as done. Empty on success.
juce::String unpackAll(const juce::File& root, const juce::File& factory,
                       const std::function<void(const juce::File&)>& afterEachEntry)
{
    // Anything under the name, a link that leads nowhere included.
    if (factory.exists() || factory.isSymbolicLink())
        return factory.getFileName() + " is in the way";

    const Staging staging(FileInPlace::temporaryBeside(factory));
    if (staging.failure() != 0)
        return FileInPlace::reasonFor(staging.failure());

    juce::String failure;
    PackedPresets packed;
    for (int i = 0; i < packed.zip.getNumEntries() && failure.isEmpty(); ++i)
    {
        failure = unpackOne(packed, i, root, staging.folder);
        if (failure.isEmpty() && afterEachEntry)
            afterEachEntry(staging.folder);
    }

    if (failure.isEmpty() && ! staging.stillOurs())
        failure = "the folder it was unpacking into was removed or replaced meanwhile";
    if (failure.isEmpty())
        failure = checkStaged(packed, root, staging.folder);
    if (failure.isEmpty())
    {
        // By the staging name: once another instance's clean-up claimed the
        // folder (see FileInPlace::removeLeftoversIn), the rename fails.
        if (std::rename(staging.folder.getFullPathName().toRawUTF8(), factory.getFullPathName().toRawUTF8()) == 0)
            return {};
        // Another instance finished first: its "Factory" is whole.
        const int error = errno;
        if (error == ENOENT && ! staging.stillOurs())
            failure = "the folder it was unpacking into was removed or replaced meanwhile";
        else if (! ((error == EEXIST || error == ENOTEMPTY) && factory.isDirectory()))
            failure = factory.getFileName() + ": " + FileInPlace::reasonFor(error);
    }
    staging.removeIfOurs();
    return failure;
}

// "Factory/Default" from the archive when nothing is under its name (a link
// that leads nowhere is replaced, never written through). "Factory" is not
// made again when it went meanwhile. Empty on success.
juce::String restoreDefault(const juce::File& root, const juce::File& factory)
{
    const auto target = factory.getChildFile(Afx::PRESET_DEFAULT_NAME + Afx::PRESET_EXT);
    if (target.exists())
        return {};

    PackedPresets packed;
    const int index = packed.zip.getIndexOfFileName(Afx::PRESET_DIR_FACTORY + "/" + Afx::PRESET_DEFAULT_NAME + Afx::PRESET_EXT);
    if (index < 0)
        return {};
    return unpackEntry(packed, index, root, target);
}

// Each set-up tries again: a failure is said once while it stays the same,
// and again when it comes back after a success.
void tell(const juce::String& what, const juce::String& failure, juce::String& lastTold)
{
    const auto line = failure.isEmpty() ? juce::String() : what + ": " + failure;
    if (line == lastTold)
        return;
    lastTold = line;
    if (line.isNotEmpty())
        std::cerr << "VORNIDE: " << line << std::endl;
}
} // namespace

void Disk::initDiskAndDirs()
{
    const auto root = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(rootFolderName);
    rootDir = root.getFullPathName();
    userDir = rootDir + PATH_DELIMITER + Afx::PRESET_DIR_USER;
    factoryDir = rootDir + PATH_DELIMITER + Afx::PRESET_DIR_FACTORY;

    // JUCE's result names the cause (a folder that may not be written, a file
    // in the way), which nothing later could.
    if (const auto made = root.createDirectory(); made.failed())
    {
        tell("the preset folder " + rootDir + " could not be made", made.getErrorMessage(), lastFailureTold);
        return;
    }
    // Said in the root's words (an empty message is a success); the rest of
    // the set-up goes on.
    tell("the preset folder " + userDir + " could not be made", juce::File(userDir).createDirectory().getErrorMessage(),
         lastUserFailureTold);

    // What a save or an unpack that was cut short left: unpacks stage their
    // folders in the root, saves write beside the presets. A folder that is a
    // link leads out of the tree, and another unpack's staging folder is its
    // own: neither is entered.
    FileInPlace::removeLeftoversIn(root, FileInPlace::Kinds::filesAndFolders);
    for (const auto& folder : root.findChildFiles(juce::File::findDirectories, false, "*"))
        if (! folder.isSymbolicLink() && ! FileInPlace::isTemporaryName(folder.getFileName()))
            FileInPlace::removeLeftoversIn(folder, FileInPlace::Kinds::files);

    const juce::File factory(factoryDir);
    if (factory.isDirectory())
        tell("the factory preset " + Afx::PRESET_DEFAULT_NAME + " could not be restored into " + factoryDir,
             restoreDefault(root, factory), lastFailureTold);
    else
        tell("the factory presets could not be unpacked into " + rootDir, unpackAll(root, factory, afterEachUnpackedEntry),
             lastFailureTold);
}
