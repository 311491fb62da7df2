#include "Disk.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <sys/stat.h>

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

juce::String reasonFor(int error)
{
    return std::generic_category().message(error);
}

// Writes one file entry of the archive to the target, in place at once. An
// entry whose folder is reached through a symbolic link below the root
// fails, as JUCE's extraction has it. Empty on success, else why not, with
// names as the archive gives them.
juce::String unpackEntry(PackedPresets& packed, int index, const juce::File& root, const juce::File& target)
{
    const auto* entry = packed.zip.getEntry(index);
    const auto folder = target.getParentDirectory();
    for (auto f = folder; f != root && f.isAChildOf(root); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return f.getRelativePathFrom(root) + " is a symbolic link";
    if (const auto made = folder.createDirectory(); made.failed())
        return entry->filename + ": " + made.getErrorMessage();

    juce::MemoryBlock bytes;
    if (const std::unique_ptr<juce::InputStream> in(packed.zip.createStreamForEntry(index)); in != nullptr)
        in->readIntoMemoryBlock(bytes);
    if (static_cast<juce::int64>(bytes.getSize()) != entry->uncompressedSize)
        return entry->filename + ": the packed copy cannot be read";

    // An empty folder in the way goes, as JUCE's extraction deletes it.
    if (target.isDirectory() && ! target.isSymbolicLink())
        (void) target.deleteFile();
    if (const int error = FileInPlace::write(target, bytes.getData(), bytes.getSize()); error != 0)
        return entry->filename + ": " + reasonFor(error);
    (void) target.setLastModificationTime(entry->fileTime);
    return {};
}

// Every entry of the archive: those of "Factory" into a temporary folder
// beside it, which becomes "Factory" only once all entries are written, so a
// failure leaves "Factory" missing and the next set-up unpacks again. The
// others go to their places one file at a time. Empty on success.
juce::String unpackAll(const juce::File& root, const juce::File& factory)
{
    // Anything under the name, a link that leads nowhere included.
    if (factory.exists() || factory.isSymbolicLink())
        return factory.getFileName() + " is in the way";

    const auto staging = FileInPlace::temporaryBeside(factory);
    if (::mkdir(staging.getFullPathName().toRawUTF8(), 0777) != 0)
        return reasonFor(errno);

    // "/" is the archive's own separator, whatever PATH_DELIMITER says.
    const juce::String factoryPrefix = Afx::PRESET_DIR_FACTORY + "/";
    juce::String failure;
    PackedPresets packed;
    for (int i = 0; i < packed.zip.getNumEntries() && failure.isEmpty(); ++i)
    {
        const auto name = packed.zip.getEntry(i)->filename;
        const auto target = name.startsWith(factoryPrefix) ? staging.getChildFile(name.substring(factoryPrefix.length()))
                                                           : root.getChildFile(name);
        if (! target.isAChildOf(root))
            failure = name + " lies outside it";
        else if (name.endsWith("/"))
        {
            if (const auto made = target.createDirectory(); made.failed())
                failure = name + ": " + made.getErrorMessage();
        }
        else
            failure = unpackEntry(packed, i, root, target);
    }

    if (failure.isEmpty() && std::rename(staging.getFullPathName().toRawUTF8(), factory.getFullPathName().toRawUTF8()) != 0)
        failure = factory.getFileName() + ": " + reasonFor(errno);
    if (failure.isNotEmpty())
        (void) staging.deleteRecursively();
    return failure;
}

// "Factory/Default" from the archive when nothing is under its name (a link
// that leads nowhere is replaced, never written through). Empty on success.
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

void tell(const juce::String& what, const juce::String& failure, juce::String& lastTold)
{
    // Each set-up tries again; a failure that stays is said once.
    if (failure.isEmpty() || failure == lastTold)
        return;
    lastTold = failure;
    std::cerr << "VORNIDE: " << what << ": " << failure << std::endl;
}
} // namespace

void Disk::initDiskAndDirs()
{
    const auto root = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(rootFolderName);
    if (! root.isDirectory())
        (void) root.createDirectory();
    rootDir = root.getFullPathName();

    userDir = rootDir + PATH_DELIMITER + Afx::PRESET_DIR_USER;
    if (const juce::File user(userDir); ! user.isDirectory())
        (void) user.createDirectory();

    factoryDir = rootDir + PATH_DELIMITER + Afx::PRESET_DIR_FACTORY;
    const juce::File factory(factoryDir);

    // What a save or an unpack that was cut short left behind.
    FileInPlace::removeTemporariesIn(root);
    for (const auto& folder : root.findChildFiles(juce::File::findDirectories, false, "*"))
        FileInPlace::removeTemporariesIn(folder);

    if (factory.isDirectory())
        tell("the factory preset " + Afx::PRESET_DEFAULT_NAME + " could not be restored into " + factoryDir,
             restoreDefault(root, factory), lastFailureTold);
    else
        tell("the factory presets could not be unpacked into " + rootDir, unpackAll(root, factory), lastFailureTold);
}
