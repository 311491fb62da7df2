#include "Disk.h"

#include "Afx.h"
#include "BinaryData.h"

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

    // Entry names are paths relative to the root folder.
    const juce::File target(rootDir + PATH_DELIMITER);

    if (juce::File(factoryDir).isDirectory())
    {
        if (juce::File(factoryDir + PATH_DELIMITER + Afx::PRESET_DEFAULT_NAME + Afx::PRESET_EXT).existsAsFile())
            return;

        // "/" is the archive's own separator, whatever PATH_DELIMITER says.
        PackedPresets packed;
        const int index = packed.zip.getIndexOfFileName(Afx::PRESET_DIR_FACTORY + "/" + Afx::PRESET_DEFAULT_NAME + Afx::PRESET_EXT);
        if (index >= 0)
            (void) packed.zip.uncompressEntry(index, target, juce::ZipFile::OverwriteFiles::no,
                                              juce::ZipFile::FollowSymlinks::no);
        return;
    }

    (void) juce::File(factoryDir).createDirectory();
    PackedPresets packed;
    for (int i = 0; i < packed.zip.getNumEntries(); ++i)
        if (packed.zip.uncompressEntry(i, target, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no)
                .failed())
            break;
}
