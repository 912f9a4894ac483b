#include "uFolderDialog.h"

#include <shlobj.h>

#include <vector>

#include "uTovrastWindows.h"

namespace {

// Opens the dialog at the folder passed in Data, expanded, so that a folder made there lands
// beside the others the user sees. The resizable dialog of wine selects a folder given by its
// path only once the folder has been expanded: without it the dialog stays at the drive's root.
// A named function, since a lambda has no CALLBACK (stdcall) form on 32-bit Windows.
int CALLBACK OpenAtStart(HWND Dialog, UINT Message, LPARAM, LPARAM Data) {
  if (Message == BFFM_INITIALIZED && Data) {
    SendMessageW(Dialog, BFFM_SETEXPANDED, TRUE, Data);
    SendMessageW(Dialog, BFFM_SETSELECTIONW, TRUE, Data);
  }
  return 0;
}

} // namespace

std::string BrowseForFolder(HWND Owner, const std::string& Title, const std::string& Start) {
  const std::wstring WideTitle = WidenUtf8(Title);
  const std::wstring Initial = WidenUtf8(Start);
  BROWSEINFOW Info{};
  Info.hwndOwner = Owner;
  Info.lpszTitle = WideTitle.c_str();
  // The resizable dialog, with its "Make New Folder" button: captures often go to a folder of
  // their own that does not exist yet. It needs COM on this thread.
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  Info.lpfn = OpenAtStart;
  Info.lParam = Initial.empty() ? 0 : reinterpret_cast<LPARAM>(Initial.c_str());
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE Chosen = SHBrowseForFolderW(&Info);
  if (SUCCEEDED(Com))
    CoUninitialize();
  if (!Chosen)
    return std::string();
  std::vector<wchar_t> Path(32768, L'\0');
  const bool Got = SHGetPathFromIDListEx(Chosen, Path.data(), static_cast<DWORD>(Path.size()),
                                         GPFIDL_DEFAULT) != FALSE;
  CoTaskMemFree(Chosen);
  return Got ? NarrowUtf16(Path.data()) : std::string();
}
