#pragma once
// Reading and safely replacing the whole of a file: the settings file, the batch list.

#include <cstddef>
#include <string>
#include <system_error>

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
// text goes whole into a temporary file of a name no one else uses, beside it, is flushed to
// disk (fsync, FlushFileBuffers), and is renamed over it. On Linux a link at Path is followed and
// its target replaced, so the link stays. An existing file keeps its permissions, and must be a
// regular file we may write to. False with Err set on failure; the old file is then untouched
// and no temporary file is left behind.
bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::error_code& Err);
// The same, with Error set to the file's name and the system's reason on failure.
bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::string& Error);
