#include "uRinexDialog.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "uTexts.h"
#include "uTovrastWindows.h"

namespace {

// The dialog's layout in dialog units, which the dialog manager turns into pixels through its
// font at the dialog's DPI: a label and a field per line, the reason below them, then the
// buttons at the right. A field takes some 45 characters, the marker's 60 with little scrolling.
constexpr short Margin = 7;
constexpr short LabelWidth = 72;
constexpr short FieldLeft = Margin + LabelWidth + 3;
constexpr short FieldWidth = 190;
constexpr short FieldHeight = 12;
constexpr short LinePitch = 16;
constexpr short DialogWidth = FieldLeft + FieldWidth + Margin;
constexpr short WhyTop = Margin + static_cast<short>(RinexFormFieldCount) * LinePitch + 2;
constexpr short WhyHeight = 26; // three lines
constexpr short ButtonWidth = 50;
constexpr short ButtonHeight = 14;
constexpr short ButtonTop = WhyTop + WhyHeight + 4;
constexpr short DialogHeight = ButtonTop + ButtonHeight + Margin;

// The classes of the system's controls by their atoms, as a template names them.
constexpr WORD ButtonClass = 0x0080;
constexpr WORD EditClass = 0x0081;
constexpr WORD StaticClass = 0x0082;

// A dialog template built in memory (DLGTEMPLATE and its DLGITEMTEMPLATEs): words, each item
// starting on a DWORD boundary.
class TTemplate {
public:
  TTemplate(const std::string& Title, WORD Items) {
    Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(0);
    Words_.push_back(Items);
    Box(0, 0, DialogWidth, DialogHeight);
    Words_.push_back(0); // no menu
    Words_.push_back(0); // the dialog class
    Text(WidenUtf8(Title));
    // The window's own font, at the size of its controls.
    Words_.push_back(8);
    Text(L"Tahoma");
  }

  void Item(WORD Class, int Id, DWORD Style, short X, short Y, short Width, short Height,
            const std::string& Caption = {}) {
    if (Words_.size() % 2 != 0)
      Words_.push_back(0);
    Dword(WS_CHILD | Style);
    Dword(0);
    Box(X, Y, Width, Height);
    Words_.push_back(static_cast<WORD>(Id));
    Words_.push_back(0xFFFF);
    Words_.push_back(Class);
    Text(WidenUtf8(Caption));
    Words_.push_back(0); // no creation data
  }

  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(Words_.data()); }

private:
  void Dword(DWORD Value) {
    Words_.push_back(LOWORD(Value));
    Words_.push_back(HIWORD(Value));
  }
  void Box(short X, short Y, short Width, short Height) {
    for (const short V : {X, Y, Width, Height})
      Words_.push_back(static_cast<WORD>(V));
  }
  void Text(const std::wstring& S) {
    for (const wchar_t C : S)
      Words_.push_back(static_cast<WORD>(C));
    Words_.push_back(0);
  }

  std::vector<WORD> Words_;
};

std::string TextOfItem(HWND Dialog, int Id) {
  const HWND Control = GetDlgItem(Dialog, Id);
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Control)) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(
      GetWindowTextW(Control, Text.data(), static_cast<int>(Text.size()))));
  return NarrowUtf16(Text);
}

// OK: the form judges the texts; a refused one leaves the dialog up, with the reason shown and
// the field that holds it focused and selected, so that typing replaces it.
void Accept(HWND Dialog, TRinexHeaderForm& Form) {
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I)
    Form.Texts[I] = TextOfItem(Dialog, RinexFieldId(I));
  if (Form.Check()) {
    EndDialog(Dialog, IDOK);
    return;
  }
  const HWND Why = GetDlgItem(Dialog, RinexWhyId);
  SetWindowTextW(Why, WidenUtf8(Form.Why).c_str());
  ShowWindow(Why, SW_SHOW);
  if (Form.BadField < RinexFormFieldCount) {
    const HWND Field = GetDlgItem(Dialog, RinexFieldId(Form.BadField));
    SendMessageW(Dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Field), TRUE);
    SendMessageW(Field, EM_SETSEL, 0, -1);
  }
}

// A named function with the system's calling convention, which the i686 build needs.
INT_PTR CALLBACK RinexDialogProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG: {
    SetWindowLongPtrW(Dialog, DWLP_USER, L);
    const auto& Form = *reinterpret_cast<const TRinexHeaderForm*>(L);
    for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
      const HWND Field = GetDlgItem(Dialog, RinexFieldId(I));
      SetWindowTextW(Field, WidenUtf8(Form.Texts[I]).c_str());
      // The hint stays while the field is empty, focused or not, as Qt's placeholder does.
      const std::wstring Hint = WidenUtf8(RinexFormFields()[I].Hint);
      if (!Hint.empty())
        SendMessageW(Field, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Hint.c_str()));
    }
    return TRUE; // the focus on the first field
  }
  case WM_COMMAND: {
    auto* Form = reinterpret_cast<TRinexHeaderForm*>(GetWindowLongPtrW(Dialog, DWLP_USER));
    if (LOWORD(W) == IDOK && Form) {
      Accept(Dialog, *Form);
      return TRUE;
    }
    if (LOWORD(W) == IDCANCEL) {
      EndDialog(Dialog, IDCANCEL);
      return TRUE;
    }
    break;
  }
  default:
    break;
  }
  return FALSE;
}

} // namespace

bool AskRinexHeader(HWND Owner, TRinexHeaderForm& Form) {
  constexpr auto Items = static_cast<WORD>(2 * RinexFormFieldCount + 3);
  TTemplate Template(RinexHeaderTitle, Items);
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
    const auto Top = static_cast<short>(Margin + static_cast<short>(I) * LinePitch);
    Template.Item(StaticClass, RinexLabelId(I), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Margin,
                  static_cast<short>(Top + 2), LabelWidth, 8, RinexFormFields()[I].Label);
    Template.Item(EditClass, RinexFieldId(I), WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                  FieldLeft, Top, FieldWidth, FieldHeight);
  }
  // Hidden until a value is refused.
  Template.Item(StaticClass, RinexWhyId, SS_LEFT | SS_NOPREFIX, Margin, WhyTop,
                DialogWidth - 2 * Margin, WhyHeight);
  Template.Item(ButtonClass, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                DialogWidth - Margin - 2 * ButtonWidth - 4, ButtonTop, ButtonWidth, ButtonHeight,
                "OK");
  Template.Item(ButtonClass, IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                DialogWidth - Margin - ButtonWidth, ButtonTop, ButtonWidth, ButtonHeight, "Cancel");
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template.Data(), Owner, RinexDialogProc,
                                 reinterpret_cast<LPARAM>(&Form)) == IDOK;
}
