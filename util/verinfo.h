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

// The version table compiled into the executable: the strings of the "040904E4" block and the
// size in bytes of the whole compiled table, which stands for the version-information size.
struct TVersionResource {
  const char* Block;
  const TVersionString* Strings;
  std::size_t Count;
  std::size_t Size;
};

// The executable's own table, defined by the version resource each program links (res/,
// generated from the project version); null when there is none.
extern const TVersionResource* const ExecutableVersionResource;

// Fills the table from the executable's resource; called on first use only.
void LoadVersionTable();
// Fills the table from Resource (null: no resource), replacing what was loaded.
void LoadVersionTableFrom(const TVersionResource* Resource);
// VersionKeys[Index] + ": " when WithLabel, then the table entry; Index 0..10.
std::string GetVersionItem(int Index, bool WithLabel);
