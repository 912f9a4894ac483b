// The settings file through the Windows profile functions (GetPrivateProfileStringW,
// WritePrivateProfileStringW), which read and write it by the platform's own rules; the integer
// rules and the refused writes are the program's own, alike on every platform.

#include "uIniFile.h"
#include "uIniFileRules.h"

#include "uFiles.h"
#include "uWholeFile.h"
#include "uWholeFileWindows.h"
#include "uWidePath.h"

#include <vector>

namespace {

// Text for the profile functions. The section and key names are the program's own; a value that
// is not UTF-8 is refused before it gets here (WriteString), since no UTF-16 text stands for it.
std::wstring Wide(const std::string& Text) {
  std::wstring Out;
  uwide::Utf8ToWide(Text, Out);
  return Out;
}

// The profile functions hand back a value in a buffer of 2048 characters, the last one the NUL.
constexpr DWORD ValueBufferChars = 2048;
using uinifile_rules::MaxFileBytes;
using uinifile_rules::Utf16BeBom;
using uinifile_rules::Utf16LeBom;
using uinifile_rules::Utf8Bom;

std::string ReadProfile(const std::wstring& File, const std::wstring& Section,
                        const std::wstring& Key, const wchar_t* Default) {
  std::vector<wchar_t> Buffer(ValueBufferChars);
  const DWORD N = GetPrivateProfileStringW(Section.c_str(), Key.c_str(), Default, Buffer.data(),
                                           ValueBufferChars, File.c_str());
  return uwide::WideToUtf8(std::wstring_view(Buffer.data(), N));
}

// Drops what the profile functions keep of File in memory, so that the next read takes the
// file as it is on disk now (a file replaced by a rename may carry the old one's time).
void ForgetProfile(const std::wstring& File) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, File.c_str());
}

// Path as a full path. The profile functions take a name without a folder as one in the Windows
// folder, where the file calls take the current folder; a full path means the same to both.
std::wstring FullPath(const std::string& Path) {
  const std::wstring Full = uwide::FullWidePath(Wide(Path));
  return Full.empty() ? Wide(Path) : Full;
}

// The UTF-16 LE form of Text, with its byte-order mark.
std::string Utf16LeFile(const std::wstring& Text) {
  std::string Bytes = Utf16LeBom;
  Bytes.reserve(2 + Text.size() * 2);
  for (const wchar_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>((C >> 8) & 0xFF);
  }
  return Bytes;
}

// The text the working copy starts from. The profile functions write a file in the encoding it
// already has and write ANSI into any file without a UTF-16 byte-order mark, where a name
// outside the ANSI code page would turn into '?'. So a new file starts as UTF-16 LE with its
// mark, and a file in the ANSI code page is turned into the same (the same text, so every value
// reads as before); a file with a byte-order mark stays as it is.
std::string WorkingText(const std::string& Old) {
  if (Old.compare(0, 2, Utf16LeBom) == 0 || Old.compare(0, 2, Utf16BeBom) == 0 ||
      Old.compare(0, 3, Utf8Bom) == 0)
    return Old;
  std::wstring Text;
  if (!Old.empty()) {
    const int N =
        MultiByteToWideChar(CP_ACP, 0, Old.data(), static_cast<int>(Old.size()), nullptr, 0);
    Text.resize(static_cast<std::size_t>(N > 0 ? N : 0));
    if (N > 0)
      MultiByteToWideChar(CP_ACP, 0, Old.data(), static_cast<int>(Old.size()), Text.data(), N);
  }
  return Utf16LeFile(Text);
}

} // namespace

// Writes go into a working copy beside the file, made at the first write, and UpdateFile puts it
// in the file's place in one step: the file is always the old one or the new one, never half
// written, and a failed save leaves it as it was. Reads take the working copy once there is one.
struct TIniFile::TImpl {
  std::wstring File;
  std::string Copy; // the working copy's path; empty before the first write
  bool Changed = false;

  std::wstring Source() const { return Copy.empty() ? File : FullPath(Copy); }

  void DropCopy() {
    if (Copy.empty())
      return;
    const std::wstring WCopy = FullPath(Copy);
    ForgetProfile(WCopy);
    DeleteFileW(WCopy.c_str());
    Copy.clear();
  }

  ~TImpl() { DropCopy(); }
  TImpl() = default;
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
};

TIniFile::TIniFile(std::string FileName)
    : FileName_(std::move(FileName)), Impl_(std::make_unique<TImpl>()) {
  Impl_->File = FullPath(FileName_);
  // Another TIniFile of this process may have replaced the file since the profile functions
  // last read it.
  ForgetProfile(Impl_->File);
}

TIniFile::~TIniFile() = default;

std::optional<std::string> TIniFile::ReadOptionalString(const std::string& Section,
                                                        const std::string& Ident) const {
  const std::wstring File = Impl_->Source();
  const std::wstring WSection = Wide(Section);
  const std::wstring WIdent = Wide(Ident);
  // The profile functions give the default for a missing key. Two different defaults tell a
  // missing key from one whose value is the default: a value cannot equal both.
  std::string Value = ReadProfile(File, WSection, WIdent, L"a");
  if (Value == "a" && ReadProfile(File, WSection, WIdent, L"b") == "b")
    return std::nullopt;
  return Value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  const auto Fail = [this](const std::string& Why) {
    uinifile_rules::ThrowWriteError(FileName_, Why);
  };
  if (const std::string Why = uinifile_rules::WriteRefusal(Section, Ident, Value); !Why.empty())
    Fail(Why);
  std::wstring WValue;
  if (!uwide::Utf8ToWide(uinifile_rules::StoredValue(Value), WValue))
    Fail("the value has no UTF-16 form: it is not valid UTF-8");

  if (Impl_->Copy.empty()) {
    std::string Old;
    std::string Error;
    // A file that is there but cannot be read would be replaced by our few lines.
    if (ReadWholeFile(FileName_, MaxFileBytes, Old, Error) == TWholeFileRead::Failed)
      Fail(Error);
    if (!CreateTempBeside(FileName_, WorkingText(Old), Impl_->Copy, Error))
      Fail(Error);
  }
  const std::wstring WCopy = FullPath(Impl_->Copy);
  if (!WritePrivateProfileStringW(Wide(Section).c_str(), Wide(Ident).c_str(), WValue.c_str(),
                                  WCopy.c_str())) {
    const std::error_code Err(static_cast<int>(GetLastError()), std::system_category());
    Fail(FileName_ + ": " + SysErrorText(Err));
  }
  Impl_->Changed = true;
}

void TIniFile::UpdateFile() {
  if (!Impl_->Changed)
    return;
  // Everything the profile functions hold of the working copy goes to disk before it moves.
  ForgetProfile(FullPath(Impl_->Copy));
  std::string Error;
  if (!ReplaceWithTemp(Impl_->Copy, FileName_, Error))
    uinifile_rules::ThrowWriteError(FileName_, Error);
  Impl_->Copy.clear();
  Impl_->Changed = false;
  ForgetProfile(Impl_->File);
}
