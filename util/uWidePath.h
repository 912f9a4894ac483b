#pragma once
// UTF-8 text to and from the UTF-16 that every Windows call takes (as wide strings, over
// uUnicode's coder), and the form of a path the system's calls accept at any length. Windows
// only.

#include <string>
#include <string_view>

#include <windows.h>

#include "uUnicode.h"

namespace uwide {

// UTF-8 to UTF-16. Windows names may hold lone surrogates, which their UTF-8 form (WideToUtf8)
// carries as three-byte forms of their own, so those are taken back too; any other byte that
// is not UTF-8 fails, since a name with a replacement character could name another file.
inline bool Utf8ToWide(std::string_view Text, std::wstring& Out) {
  std::u16string Units;
  Out.clear();
  if (!uunicode::Utf8ToUtf16(Text, Units, /*Surrogates=*/true))
    return false;
  Out.assign(Units.begin(), Units.end());
  return true;
}

// UTF-16 to UTF-8; a lone surrogate gets the three-byte form Utf8ToWide takes back.
inline std::string WideToUtf8(std::wstring_view Text) {
  const std::u16string Units(Text.begin(), Text.end());
  std::string Out;
  uunicode::Utf16ToUtf8(Units, Out, /*ReplaceLone=*/false);
  return Out;
}

// The full path of a UTF-16 path (GetFullPathNameW: relative to the current folder, "." and
// ".." folded as text, '/' taken as '\'); empty when the system cannot form it.
inline std::wstring FullWidePath(const std::wstring& Path) {
  if (Path.empty())
    return {};
  std::wstring Buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD N =
        ::GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buf.size()), Buf.data(), nullptr);
    if (N == 0)
      return {};
    if (N < Buf.size()) {
      Buf.resize(N);
      return Buf;
    }
    Buf.resize(N);
  }
}

// The path as the system's file calls take it: as it is when it is short, otherwise in full
// with the "\\?\" prefix that lifts the MAX_PATH limit (which also turns off the system's own
// folding of the text, hence the full path first). False for a path that is not UTF-8.
inline bool SystemPath(std::string_view Utf8, std::wstring& Out) {
  if (!Utf8ToWide(Utf8, Out))
    return false;
  // 12 left for the 8.3 name a folder's files need below MAX_PATH, as CreateDirectoryW counts.
  if (Out.size() < MAX_PATH - 12 || Out.rfind(L"\\\\?\\", 0) == 0)
    return true;
  const std::wstring Full = FullWidePath(Out);
  if (Full.empty())
    return true; // the call itself then reports why
  if (Full.rfind(L"\\\\", 0) == 0)
    Out = L"\\\\?\\UNC\\" + Full.substr(2);
  else
    Out = L"\\\\?\\" + Full;
  return true;
}

} // namespace uwide
