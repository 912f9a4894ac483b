#pragma once
// Reading and safely replacing the whole of a small text file, for the settings file.

#include <cstddef>
#include <string>

enum class TWholeFileRead {
  Read,    // Text holds the file.
  Missing, // Nothing is there (or a folder along the path is missing).
  Failed   // Something is there but cannot be read as a file: Error says why.
};

// Reads the regular file at Path (links followed) into Text. A folder, a FIFO, a device, an
// unreadable file or one larger than MaxBytes fails, without blocking on a FIFO.
TWholeFileRead ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::string& Text,
                             std::string& Error);

// Replaces the file at Path with Text so that it is always either the old or the new file: the
// text goes into a temporary file beside it, is flushed to disk, and is renamed over it. A link
// at Path is followed and its target replaced, so the link stays. An existing file keeps its
// permissions, and must be a regular file we may write to. False with Error set on failure;
// the old file is then untouched and no temporary file is left behind.
bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::string& Error);

#ifdef _WIN32
// The two halves of ReplaceWholeFile, for the profile functions, which change a file by its
// name: the temporary file beside Path holding Text (its name in TempPath), changed by the
// caller, then put in Path's place. ReplaceWithTemp flushes it to disk first, refuses a folder
// or a read-only file at Path, and replaces an existing file keeping its attributes. Both are
// false with Error set on failure; CreateTempBeside then leaves nothing behind, ReplaceWithTemp
// leaves the temporary to its caller (to retry or remove) and Path as it was.
bool CreateTempBeside(const std::string& Path, const std::string& Text, std::string& TempPath,
                      std::string& Error);
bool ReplaceWithTemp(const std::string& TempPath, const std::string& Path, std::string& Error);
#endif
