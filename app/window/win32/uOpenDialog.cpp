// The Win32 window's open dialog: the system's file dialog for one file or several.

#include "uTovrastWindows.h"

#include <commdlg.h>

#include <string>
#include <vector>

std::wstring TOpenDialog::FilterText() {
  std::wstring Text;
  for (const TFileFilter& F : OpenDialogFilters)
    Text += WidenUtf8(F.Name) + L'|' + WidenUtf8(F.Pattern) + L'|';
  Text.pop_back();
  return Text;
}

bool TOpenDialog::Execute(HWND Owner) {
  // Room for any path the system allows, not only MAX_PATH, and for the names of a day's logs
  // chosen together (the dialog fails, as if cancelled, when they do not fit).
  std::vector<wchar_t> File(std::size_t{1} << 20, L'\0');
  std::copy_n(FileName.begin(), std::min(FileName.size(), File.size() - 1), File.begin());
  std::wstring Filters = Filter;
  std::replace(Filters.begin(), Filters.end(), L'|', L'\0');
  Filters.push_back(L'\0');
  Filters.push_back(L'\0');
  OPENFILENAMEW Ofn{};
  Ofn.lStructSize = sizeof(Ofn);
  Ofn.hwndOwner = Owner;
  Ofn.lpstrFilter = Filters.c_str();
  Ofn.nFilterIndex = FilterIndex;
  Ofn.lpstrFile = File.data();
  Ofn.nMaxFile = static_cast<DWORD>(File.size());
  Ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  Ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  Ofn.Flags = Options | OFN_EXPLORER;
  if (!GetOpenFileNameW(&Ofn))
    return false;
  FilterIndex = Ofn.nFilterIndex;
  FileNames = ChosenNames(File.data());
  FileName = FileNames.empty() ? std::wstring() : FileNames.front();
  return !FileNames.empty();
}

std::vector<std::wstring> TOpenDialog::ChosenNames(const wchar_t* Buffer) {
  std::vector<std::wstring> Parts;
  for (const wchar_t* P = Buffer; *P != L'\0'; P += Parts.back().size() + 1)
    Parts.emplace_back(P);
  if (Parts.size() <= 1)
    return Parts;
  // A folder, then the names in it.
  std::wstring Folder = Parts.front();
  if (!Folder.empty() && Folder.back() != L'\\')
    Folder += L'\\';
  std::vector<std::wstring> Names;
  for (std::size_t I = 1; I < Parts.size(); ++I)
    Names.push_back(Folder + Parts[I]);
  return Names;
}
