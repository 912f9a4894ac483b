#include "verinfo.h"

#include <cstring>

const std::array<const char*, VersionKeyCount> VersionKeys = {
    "InfoSize",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTradeMarks", "OriginalFilename",
    "ProductName",  "ProductVersion", "Comments"};

namespace {

// Only this block is read: U.S. English, code page 1252.
constexpr const char* StringBlock = "040904E4";

struct TVersionTable {
  std::array<std::string, VersionKeyCount> Entries;
  bool Loaded = false;
};

TVersionTable& Table() {
  static TVersionTable T;
  return T;
}

// The first string of that name in the block, or null when the block does not hold it.
const char* FindString(const TVersionResource& Resource, const char* Name) {
  if (!Resource.Block || std::strcmp(Resource.Block, StringBlock) != 0 || !Resource.Strings)
    return nullptr;
  for (std::size_t I = 0; I < Resource.Count; ++I) {
    const TVersionString& S = Resource.Strings[I];
    if (S.Name && std::strcmp(S.Name, Name) == 0)
      return S.Value ? S.Value : "";
  }
  return nullptr;
}

} // namespace

void LoadVersionTableFrom(const TVersionResource* Resource) {
  TVersionTable& T = Table();
  for (std::string& E : T.Entries)
    E.clear();
  // A table of size 0 counts as no version information at all, as the size query would say.
  if (Resource && Resource->Size != 0) {
    T.Entries[0] = std::to_string(Resource->Size);
    for (std::size_t I = 1; I < VersionKeyCount; ++I)
      if (const char* Value = FindString(*Resource, VersionKeys[I]))
        T.Entries[I] = Value;
  }
  T.Loaded = true;
}

std::string GetVersionItem(int Index, bool WithLabel) {
  // An index outside the eleven names has no entry; it gives empty text rather than reading
  // past the table.
  if (Index < 0 || static_cast<std::size_t>(Index) >= VersionKeyCount)
    return {};
  TVersionTable& T = Table();
  if (!T.Loaded)
    LoadVersionTable();
  std::string Result = WithLabel ? std::string(VersionKeys[Index]) + ": " : std::string();
  return Result + T.Entries[Index];
}
