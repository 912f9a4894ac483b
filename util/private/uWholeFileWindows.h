#pragma once
// The two halves of ReplaceWholeFile on Windows, for the settings file's profile functions,
// which change a file by its name. Private to the utility library, Windows only.

#include <string>

// The temporary file beside Path holding Text (its name in TempPath), changed by the caller,
// then put in Path's place. ReplaceWithTemp flushes it to disk first, refuses a folder or a
// read-only file at Path, and replaces an existing file keeping its attributes. Both are false
// with Error set on failure; CreateTempBeside then leaves nothing behind, ReplaceWithTemp leaves
// the temporary to its caller (to retry or remove) and Path as it was.
bool CreateTempBeside(const std::string& Path, const std::string& Text, std::string& TempPath,
                      std::string& Error);
bool ReplaceWithTemp(const std::string& TempPath, const std::string& Path, std::string& Error);
