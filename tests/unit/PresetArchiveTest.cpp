// The packed factory presets: JUCE's ZipFile reads them, with exactly the
// listed entries in their order, folder entries stored and empty, files
// deflated and holding the listed texts.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "BinaryData.h"
#include "FactoryPresets.h"

using namespace testsupport;

namespace
{
// Checks the embedded preset archive against the factory preset list in two ways. expectedEntries
// turns the list into the order the archive must hold: a folder entry ending in "/" whenever a
// preset's folder differs from the one before it, then the preset's own entry. One test reads the
// archive through juce::ZipFile and compares names, contents and sizes. The other walks the
// central directory by hand with at16 and at32, and checks each record's flags, method and sizes
// and its local header.
struct ExpectedEntry
{
    std::string name;
    const FactoryPreset* preset; // null for a folder entry
};

std::vector<ExpectedEntry> expectedEntries()
{
    std::vector<ExpectedEntry> entries;
    std::string folder;
    for (const auto& p : factoryPresets)
    {
        // A folder entry is added only when the folder changes. Presets of one folder must
        // therefore sit together in the list; a folder that came back later would get a second
        // entry.
        if (p.folder != folder)
        {
            folder = p.folder;
            entries.push_back({ folder + "/", nullptr });
        }
        entries.push_back({ p.entryName(), &p });
    }
    return entries;
}

const auto* archiveBytes() { return reinterpret_cast<const unsigned char*>(BinaryData::presets_zip); }
size_t archiveSize() { return static_cast<size_t>(BinaryData::presets_zipSize); }

// Reads little-endian fields at a byte offset from the archive's start. There is no bounds check,
// so callers must keep the offsets inside the archive.
juce::uint32 at16(size_t offset) { return juce::ByteOrder::littleEndianShort(archiveBytes() + offset); }
juce::uint32 at32(size_t offset) { return juce::ByteOrder::littleEndianInt(archiveBytes() + offset); }

// One record of the central directory, as stored.
struct CentralRecord
{
    std::string name;
    juce::uint32 flags, method, compressedSize, size, localHeader;
};

// Sets commentLength from the end record and returns the records that the end record counts. It
// stops early if a record would reach into the end record.
std::vector<CentralRecord> centralDirectory(juce::uint32& commentLength)
{
    // The end record is the last 22 bytes when there is no archive comment.
    const size_t end = archiveSize() - 22;
    EXPECT_EQ(at32(end), 0x06054b50u) << "the archive does not end in its end record";
    // In the end record, offset 10 holds the total entry count, 16 the central directory's start
    // and 20 the comment length.
    commentLength = at16(end + 20);
    const juce::uint32 count = at16(end + 10);
    size_t offset = at32(end + 16);

    std::vector<CentralRecord> records;
    for (juce::uint32 i = 0; i < count && offset + 46 <= end; ++i)
    {
        EXPECT_EQ(at32(offset), 0x02014b50u) << "record " << i;
        // In each record's 46-byte fixed part, offsets 28, 30 and 32 hold the lengths of the name,
        // the extra field and the comment; the next record starts after all three.
        const auto nameLength = at16(offset + 28);
        records.push_back({ std::string(reinterpret_cast<const char*>(archiveBytes() + offset + 46), nameLength),
                            at16(offset + 8), at16(offset + 10), at32(offset + 20), at32(offset + 24), at32(offset + 42) });
        offset += 46 + nameLength + at16(offset + 30) + at16(offset + 32);
    }
    return records;
}
} // namespace

TEST(PresetArchive, TheListedTextsHaveTheListedByteCounts)
{
    for (const auto& p : factoryPresets)
        EXPECT_EQ(p.text().size(), p.bytes) << p.entryName();
}

TEST(PresetArchive, JuceReadsTheEntriesInOrderWithTheirTexts)
{
    juce::MemoryInputStream stream(BinaryData::presets_zip, archiveSize(), false);
    juce::ZipFile zip(stream);
    const auto expected = expectedEntries();
    // Both the expected list and the archive must have this fixed count of 16, so a change to the
    // list needs this number changed too.
    ASSERT_EQ(expected.size(), 16u);
    ASSERT_EQ(zip.getNumEntries(), 16);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& want = expected[static_cast<size_t>(i)];
        const auto* entry = zip.getEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->filename.toStdString(), want.name) << "entry " << i;
        EXPECT_FALSE(entry->isSymbolicLink) << want.name;

        const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        ASSERT_NE(in, nullptr) << want.name;
        juce::MemoryBlock content;
        in->readIntoMemoryBlock(content);
        const std::string text(static_cast<const char*>(content.getData()), content.getSize());
        // A folder entry has no preset, so its content must read as empty.
        EXPECT_EQ(text, want.preset != nullptr ? want.preset->text() : std::string()) << want.name;
        EXPECT_EQ(entry->uncompressedSize, static_cast<juce::int64>(text.size())) << want.name;
    }
}

TEST(PresetArchive, FoldersAreStoredAndEmptyFilesDeflatedNothingEncrypted)
{
    juce::uint32 commentLength = 0;
    const auto records = centralDirectory(commentLength);
    const auto expected = expectedEntries();
    EXPECT_EQ(commentLength, 0u);
    ASSERT_EQ(records.size(), expected.size());

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        const bool folder = expected[i].preset == nullptr;
        EXPECT_EQ(r.name, expected[i].name);
        // Bit 0 of the general-purpose flags marks an encrypted entry.
        EXPECT_EQ(r.flags & 1u, 0u) << r.name << " is encrypted";
        // In ZIP, method 0 is stored and method 8 is deflated.
        EXPECT_EQ(r.method, folder ? 0u : 8u) << r.name;
        if (folder)
            EXPECT_EQ(r.compressedSize + r.size, 0u) << r.name;
        else
            EXPECT_EQ(r.size, expected[i].preset->bytes) << r.name;

        // The local header agrees on the method and the name.
        ASSERT_LT(r.localHeader + 30, archiveSize());
        EXPECT_EQ(at32(r.localHeader), 0x04034b50u) << r.name;
        EXPECT_EQ(at16(r.localHeader + 8), r.method) << r.name;
        // The local header keeps the name length at offset 26 and the name itself from byte 30.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(archiveBytes() + r.localHeader + 30), at16(r.localHeader + 26)),
                  r.name);
    }
}
