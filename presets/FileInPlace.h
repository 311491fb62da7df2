#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include <sys/types.h>

#include <juce_core/juce_core.h>

// Puts new bytes in a file's place only once all of them are written: they go
// into a temporary file beside the target, which is then renamed over it. A
// failure never leaves the target emptied or half-written, and a target that
// is a symbolic link is replaced itself, never written through. A file set
// aside goes under a free name, never over another. The temporary names are
// the program's own in the preset folders: hidden, without the preset
// extension, so no menu lists them and a later set-up can remove what a
// killed program left. Message thread.
class FileInPlace
{
public:
    // Writes the bytes (synced to the disk) under a temporary name beside the
    // target, with the given permission bits (else those a new file gets),
    // and renames it to the target. 0, or the errno of the failure; nothing
    // of the temporary file remains after a failure. The temporary is made
    // with no more than those bits from the start: no one whom they shut out
    // can open it while the bytes go in.
    static int write(const juce::File& target, const void* data, std::size_t size, std::optional<mode_t> mode = {});

    // Where something was set aside, or the errno of the failure.
    struct SetAside
    {
        juce::File file;
        int error = 0;
    };

    // Writes the bytes as write does and puts them under the first free name
    // of those below (see renameToFreeName). Nothing of the temporary file
    // remains after a failure.
    static SetAside writeUnderFreeName(const juce::File& wanted, const void* data, std::size_t size,
                                       std::optional<mode_t> mode = {});

    // Renames the entry, whatever it is (it is never opened), to the wanted
    // name or, when something is there, to the next free one as JUCE numbers
    // siblings: "(2)" before the extension, then "(3)" and so on. Nothing is
    // ever replaced, not even a link that leads nowhere: a name taken
    // meanwhile, by another instance setting aside the same file, passes the
    // entry on to the next name.
    static SetAside renameToFreeName(const juce::File& entry, const juce::File& wanted);

    // Renames without replacing anything: 0, or the errno of the failure
    // (EEXIST when something is under the new name). Where the file system
    // refuses renameat2's RENAME_NOREPLACE (NFS, CIFS), as renameByLink.
    static int renameWithoutReplacing(const juce::File& from, const juce::File& to);

    // The same by other means: a hard link under the new name, which never
    // replaces anything, then the old name removed. A folder cannot be
    // linked: it is renamed once the link found the name free, which could
    // replace no more than an empty folder made in between.
    static int renameByLink(const juce::File& from, const juce::File& to);

    // Why a write failed, in the system's words, for messages to the
    // musician: the text of the errno, or for 0 that the file could not be
    // written completely.
    static juce::String reasonFor(int error);

    // A name beside the target that nothing has yet: ".vornide-", 16 hex
    // digits, ".tmp". Nothing is created.
    static juce::File temporaryBeside(const juce::File& target);

    // A name of the form temporaryBeside gives, also with fewer digits (as
    // earlier builds wrote them).
    static bool isTemporaryName(const juce::String& name);

    // How far from now a temporary's modification time must lie before it is
    // taken for a leftover of a program that was killed: far above the
    // milliseconds a write takes and the fraction of a second an unpack
    // takes, so that what another instance is still writing is never taken.
    // Either way from now: a clock set back must not keep a leftover for good.
    static constexpr std::chrono::seconds leftoverAge { 60 * 60 };

    // What the program makes under temporary names in a folder: files where
    // it writes, folders only where it stages an unpack.
    enum class Kinds
    {
        files,
        filesAndFolders
    };

    // Removes the leftovers in the folder (not below it): entries with a
    // temporary name and a modification time more than leftoverAge from now
    // that are regular files or, where asked, folders with all they hold. A
    // link is neither followed nor removed: the program makes none. A folder
    // is first claimed, renamed to a fresh temporary name of this call's own,
    // and only that is emptied: one that another instance is still filling
    // (its clock may differ) can then never become what that instance makes
    // of it.
    static void removeLeftoversIn(const juce::File& folder, Kinds kinds);
};
