#pragma once

// Helpers shared by the processor, frame and state tests.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Processor.h"

namespace testsupport
{
// The nine parameter ids in the order the processor declares them.
inline const char* const parameterIds[] = { "bp", "m24", "m12", "dry", "p12", "p24", "ramdomBtn", "lpfCombo", "hpfCombo" };

inline juce::RangedAudioParameter& param(AfxProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter(id);
    if (p == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *p;
}

// Sets a parameter to a value in its own range (levels 0..100, choice index, 0/1),
// the way a control does: listeners are told.
inline void setPlain(AfxProcessor& processor, const juce::String& id, float value)
{
    auto& p = param(processor, id);
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

// The normalised values that a block start hands the engine, in slot order.
inline std::array<float, 6> targetsFor(AfxProcessor& processor)
{
    std::array<float, 6> t {};
    const char* ids[] = { "bp", "dry", "m24", "m12", "p12", "p24" };
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = param(processor, ids[i]).getValue();
    return t;
}

inline float plain(AfxProcessor& processor, const juce::String& id)
{
    auto& p = param(processor, id);
    return p.convertFrom0to1(p.getValue());
}

// processBlock switches the thread to flush-to-zero for good; tests put the
// thread's mode back so later tests compute with denormals as usual.
// (ScopedNoDenormals restores the mode it found when it goes.)
using ScopedFpMode = juce::ScopedNoDenormals;

// JUCE tells the standalone application from a plugin by whether an
// application factory is installed.
class ScopedStandaloneApp
{
public:
    ScopedStandaloneApp() { juce::JUCEApplicationBase::createInstance = &dummyFactory; }
    ~ScopedStandaloneApp() { juce::JUCEApplicationBase::createInstance = nullptr; }

private:
    static juce::JUCEApplicationBase* dummyFactory() { return nullptr; }
};

// Every parameter off its default: the randomizer's switch on first, so that
// the levels set after it stay as set.
inline void setEveryParameterOffDefault(AfxProcessor& processor)
{
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "lpfCombo", 1.0f);
    setPlain(processor, "hpfCombo", 2.0f);
    setPlain(processor, "ramdomBtn", 1.0f);
    setPlain(processor, "dry", 20.0f);
    setPlain(processor, "m24", 30.0f);
    setPlain(processor, "m12", 40.0f);
    setPlain(processor, "p12", 60.0f);
    setPlain(processor, "p24", 70.0f);
}

// The six fields that the saved state carries besides the parameters.
inline void setFields(AfxProcessor& processor, const juce::String& name, const juce::String& subdir, int changed,
                      int width, int height, bool mono)
{
    processor.presetName = name;
    processor.presetSubdir = subdir;
    processor.presetChanged = changed;
    processor.editorWidth = width;
    processor.editorHeight = height;
    processor.monoInput = mono;
}

// Everything the saved state carries, as plain values, for comparing.
struct Snapshot
{
    std::vector<float> values;
    juce::String presetName, presetSubdir;
    int presetChanged = 0, editorWidth = 0, editorHeight = 0;
    bool monoInput = false;

    static Snapshot of(AfxProcessor& processor)
    {
        Snapshot s;
        for (const auto* id : parameterIds)
            s.values.push_back(plain(processor, id));
        s.presetName = processor.presetName;
        s.presetSubdir = processor.presetSubdir;
        s.presetChanged = processor.presetChanged;
        s.editorWidth = processor.editorWidth;
        s.editorHeight = processor.editorHeight;
        s.monoInput = processor.monoInput.load();
        return s;
    }

    bool operator==(const Snapshot&) const = default;
};

inline void PrintTo(const Snapshot& s, std::ostream* os)
{
    *os << "{";
    for (size_t i = 0; i < s.values.size(); ++i)
        *os << parameterIds[i] << "=" << s.values[i] << " ";
    *os << "name=\"" << s.presetName << "\" subdir=\"" << s.presetSubdir << "\" changed=" << s.presetChanged
        << " size=" << s.editorWidth << "x" << s.editorHeight << " mono=" << s.monoInput << "}";
}

// Holds bytes so that they end exactly at a page that cannot be read: a read
// one byte past the end faults at once, with or without a sanitizer.
class GuardedBytes
{
public:
    explicit GuardedBytes(const std::vector<char>& bytes) : size(bytes.size())
    {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        dataPages = (size + page - 1) / page;
        mappedSize = (dataPages + 1) * page;
        void* mem = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base = static_cast<char*>(mem);
        mprotect(base + dataPages * page, page, PROT_NONE);
        start = base + dataPages * page - size;
        if (size > 0)
            std::memcpy(start, bytes.data(), size);
    }

    ~GuardedBytes() { munmap(base, mappedSize); }

    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const void* data() const { return start; }
    int sizeInBytes() const { return static_cast<int>(size); }

private:
    size_t size = 0, dataPages = 0, mappedSize = 0;
    char* base = nullptr;
    char* start = nullptr;
};

// Restores from a block that ends where the readable memory ends.
inline void restoreFrom(AfxProcessor& processor, const std::vector<char>& bytes)
{
    GuardedBytes guarded(bytes);
    processor.setStateInformation(guarded.data(), guarded.sizeInBytes());
}

inline void appendLittleEndian32(std::vector<char>& out, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A state block laid out by hand: magic, length, text, closing zero.
inline std::vector<char> stateBlock(const std::string& text)
{
    std::vector<char> out { 'V', 'C', '2', '!' };
    appendLittleEndian32(out, static_cast<juce::uint32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Elements nested `depth` deep, opened and closed.
inline std::string nestedElements(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    for (int i = 0; i < depth; ++i)
        text += "</n>";
    return text;
}

// ` a0="0" a1="1" ...`: `count` different attributes.
inline std::string attributeList(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text;
}

inline std::vector<char> bytesOf(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const char*>(block.getData());
    return std::vector<char>(p, p + block.getSize());
}

inline std::vector<char> stateOf(AfxProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return bytesOf(block);
}

} // namespace testsupport
