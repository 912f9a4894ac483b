#pragma once
// UTF-8 text, as the program holds every name, to and from the UTF-16 text of the Windows W
// calls. For the Windows files of the utility library and the converter's wmain.

#include <string>

#include <windows.h>

namespace uwidetext {

// S as UTF-16. A byte sequence that is not UTF-8 becomes U+FFFD, as the system would show it;
// Strict refuses it instead (false), for a caller that must keep the text exactly.
inline bool ToWide(const std::string& S, std::wstring& Out, bool Strict = false) {
  Out.clear();
  if (S.empty())
    return true;
  const DWORD Flags = Strict ? MB_ERR_INVALID_CHARS : 0;
  const int N =
      MultiByteToWideChar(CP_UTF8, Flags, S.data(), static_cast<int>(S.size()), nullptr, 0);
  if (N <= 0)
    return false;
  Out.resize(static_cast<std::size_t>(N));
  return MultiByteToWideChar(CP_UTF8, Flags, S.data(), static_cast<int>(S.size()), Out.data(), N) ==
         N;
}

inline std::wstring Wide(const std::string& S) {
  std::wstring Out;
  ToWide(S, Out);
  return Out;
}

// W as UTF-8; a surrogate without its partner becomes U+FFFD.
inline std::string Utf8(const wchar_t* W, std::size_t Length) {
  if (Length == 0)
    return {};
  const int N =
      WideCharToMultiByte(CP_UTF8, 0, W, static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
  if (N <= 0)
    return {};
  std::string Out(static_cast<std::size_t>(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, W, static_cast<int>(Length), Out.data(), N, nullptr, nullptr);
  return Out;
}

inline std::string Utf8(const std::wstring& W) {
  return Utf8(W.data(), W.size());
}

} // namespace uwidetext
