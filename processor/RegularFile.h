#pragma once

#include <cstddef>

#include <sys/types.h>

#include <juce_core/juce_core.h>

// Reads a file that comes from outside the program (the settings, a preset):
// only a regular file (a symbolic link to one is fine), never more than a
// bound, and without ever waiting: a FIFO or a device is never opened, so
// nothing can block the message thread or feed it without end.
class RegularFile
{
public:
    enum class Status
    {
        ok,
        missing,     // nothing there, or a symbolic link that leads nowhere
        notRegular,  // a folder, FIFO, socket or device
        tooLarge,    // more bytes than the bound
        unreadable   // there, but it cannot be opened or read (permissions)
    };

    struct Contents
    {
        Status status = Status::missing;
        juce::MemoryBlock bytes;  // the whole file when ok
        int error = 0;            // errno of a failed open or read
        mode_t mode = 0;          // the file's permission bits when ok
    };

    // The whole file when it is a regular file of at most maxBytes bytes.
    static Contents read(const juce::File& file, std::size_t maxBytes);

    // A short text for a status, for messages to the musician.
    static juce::String describe(Status status, int error);
};
