#pragma once
// UTF-8 text to and from the UTF-16 that every Windows call takes, and the form of a path the
// system's calls accept at any length. Windows only; private to the utility library, the
// converter's wmain and the Windows tests.

#include <string>
#include <string_view>

#include <windows.h>

namespace uwide {

// UTF-8 to UTF-16. Windows names may hold lone surrogates, which their UTF-8 form (WideToUtf8)
// carries as three-byte forms of their own, so those are taken back too; any other byte that
// is not UTF-8 fails, since a name with a replacement character could name another file.
inline bool Utf8ToWide(std::string_view Text, std::wstring& Out) {
  Out.clear();
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[I]);
    std::size_t Length = 0;
    char32_t Code = 0;
    char32_t Min = 0;
    if (Lead < 0x80) {
      Out.push_back(static_cast<wchar_t>(Lead));
      ++I;
      continue;
    }
    if ((Lead & 0xE0) == 0xC0) {
      Length = 2;
      Code = Lead & 0x1Fu;
      Min = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Length = 3;
      Code = Lead & 0x0Fu;
      Min = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Length = 4;
      Code = Lead & 0x07u;
      Min = 0x10000;
    } else {
      return false;
    }
    if (Text.size() - I < Length)
      return false;
    for (std::size_t K = 1; K < Length; ++K) {
      const auto Next = static_cast<unsigned char>(Text[I + K]);
      if ((Next & 0xC0) != 0x80)
        return false;
      Code = (Code << 6) | (Next & 0x3Fu);
    }
    if (Code < Min || Code > 0x10FFFF)
      return false;
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out.push_back(static_cast<wchar_t>(0xD800 + (Code >> 10)));
      Out.push_back(static_cast<wchar_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      Out.push_back(static_cast<wchar_t>(Code));
    }
    I += Length;
  }
  return true;
}

// UTF-16 to UTF-8; a lone surrogate gets the three-byte form Utf8ToWide takes back.
inline std::string WideToUtf8(std::wstring_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    char32_t C = static_cast<char16_t>(Text[I]);
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size()) {
      const char32_t Low = static_cast<char16_t>(Text[I + 1]);
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
        ++I;
      }
    }
    if (C < 0x80) {
      Out.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
      Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
      Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
      Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      Out.push_back(static_cast<char>(0xF0 | (C >> 18)));
      Out.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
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
