#pragma once
// The program's own version strings, loaded once into the version table.

#include <array>
#include <cstddef>
#include <string>

inline constexpr std::size_t VersionKeyCount = 11;
// InfoSize, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
// LegalTradeMarks, OriginalFilename, ProductName, ProductVersion, Comments.
extern const std::array<const char*, VersionKeyCount> VersionKeys;

// One version string of the compiled version table.
struct TVersionString {
  const char* Name;
  const char* Value;
};

// A source of the version table: the strings of one block ("040904E4" is the one read) and the
// size in bytes of the version information. Where executables carry no version resource, each
// program links a compiled one, whose size is that of the whole compiled table; on Windows the
// loader makes one from the executable's real version resource and the size the system reports.
struct TVersionResource {
  const char* Block;
  const TVersionString* Strings;
  std::size_t Count;
  std::size_t Size;
};

#ifndef _WIN32
// The executable's own table, defined by the version resource each program links (res/,
// generated from the project version); null when there is none. Windows executables carry a
// real version resource instead, which LoadVersionTable reads.
extern const TVersionResource* const ExecutableVersionResource;
#endif

// Fills the table from the running executable's own version information (verinfoPosix.cpp,
// verinfoWindows.cpp); called on first use only.
void LoadVersionTable();
// Fills the table from Resource (null: no resource), replacing what was loaded.
void LoadVersionTableFrom(const TVersionResource* Resource);
// VersionKeys[Index] + ": " when WithLabel, then the table entry; Index 0..10.
std::string GetVersionItem(int Index, bool WithLabel);
