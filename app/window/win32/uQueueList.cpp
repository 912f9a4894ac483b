// The Win32 window's batch list: a virtual list view whose columns, cells, marks and tooltips
// come from the window logic's rows, its keys, and its context menu built from the logic's
// list of items.

#include "uTovrastWindows.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "uDrawing.h"
#include "uViewParts.h"

LRESULT CALLBACK QueueSubclass(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR,
                               DWORD_PTR Form) {
  if (Message == WM_MOUSEMOVE && Form)
    reinterpret_cast<TForm1*>(Form)->QueueHovered(
        {static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))});
  if (Message == WM_KEYDOWN && W == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    SendMessageW(GetParent(Window), WM_COMMAND,
                 MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::Copy), 0), 0);
    return 0;
  }
  // Delete removes the selected rows.
  if (Message == WM_KEYDOWN && W == VK_DELETE) {
    SendMessageW(GetParent(Window), WM_COMMAND,
                 MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::RemoveRows), 0), 0);
    return 0;
  }
  return DefSubclassProc(Window, Message, W, L);
}

int TForm1::MarkImage(TRowMark Mark) {
  return Mark == TRowMark::None ? I_IMAGENONE : static_cast<int>(Mark) - 1;
}

void TForm1::MakeMarks() {
  if (!Queue)
    return;
  const int Side = ScaleToDpi(16, static_cast<int>(Dpi_));
  const COLORREF Mask = RGB(255, 0, 255);
  HIMAGELIST Marks =
      ImageList_Create(Side, Side, ILC_COLOR24 | ILC_MASK, static_cast<int>(RowMarkCount) - 1, 0);
  if (!Marks)
    return;
  // In the order of MarkImage.
  for (const TRowMark Mark : {TRowMark::Running, TRowMark::Done, TRowMark::Failed,
                              TRowMark::Stopped, TRowMark::Warning}) {
    HBITMAP Bitmap = DrawMark(MarkShape(Mark), Side, Mask);
    ImageList_AddMasked(Marks, Bitmap, Mask);
    if (Bitmap)
      DeleteObject(Bitmap);
  }
  SendMessageW(Queue, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Marks));
  if (Marks_)
    ImageList_Destroy(Marks_);
  Marks_ = Marks;
}

void TForm1::QueueMenu(LPARAM At) {
  HMENU Menu = CreatePopupMenu();
  if (!Menu)
    return;
  const int Caret = QueueCaret();
  constexpr auto None = static_cast<std::size_t>(-1);
  std::size_t UnderMouse = None;
  if (At != -1) {
    LVHITTESTINFO Hit{};
    Hit.pt = {static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
    ScreenToClient(Queue, &Hit.pt);
    const auto Item = SendMessageW(Queue, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&Hit));
    if (Item >= 0 && (Hit.flags & LVHT_ONITEM))
      UnderMouse = static_cast<std::size_t>(Item);
  }
  const std::vector<std::size_t> Rows = SelectedQueueRows();
  const std::size_t OnRow = TFormController::QueueMenuRow(
      At == -1, UnderMouse, Caret >= 0 ? static_cast<std::size_t>(Caret) : None);
  for (const TMenuItem& Item : Logic.QueueMenu(Rows, OnRow)) {
    if (Item.Separator) {
      AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const int Command = QueueMenuCommand(Item.Id);
    AppendItem(Menu, Command,
               (Item.Shortcut.empty() ? Item.Caption : Item.Caption + "\t" + Item.Shortcut).c_str(),
               Item.Enabled);
    if (Item.RadioGroup != 0 && Item.Checked)
      CheckMenuRadioItem(Menu, Command, Command, Command, MF_BYCOMMAND);
    else if (Item.Checkable)
      CheckMenuItem(Menu, Command, MF_BYCOMMAND | (Item.Checked ? MF_CHECKED : MF_UNCHECKED));
  }
  POINT P = MenuPoint(Queue, At);
  // From the keyboard, below the row with the caret when it shows.
  RECT Row{LVIR_LABEL, 0, 0, 0};
  RECT Client;
  if (At == -1 && Caret >= 0 && GetClientRect(Queue, &Client) &&
      SendMessageW(Queue, LVM_GETITEMRECT, static_cast<WPARAM>(Caret),
                   reinterpret_cast<LPARAM>(&Row)) &&
      Row.bottom > 0 && Row.bottom <= Client.bottom) {
    P = {Row.left, Row.bottom};
    ClientToScreen(Queue, &P);
  }
  // The item chosen acts on the rows the menu was shown for.
  const int Chosen = static_cast<int>(TrackPopupMenu(
      Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, P.x, P.y, 0, Handle, nullptr));
  DestroyMenu(Menu);
  if (Chosen >= IdQueueMenu && Chosen < QueueMenuCommand(TQueueMenuId::Count))
    Logic.QueueMenuChosen(static_cast<TQueueMenuId>(Chosen - IdQueueMenu), Rows, OnRow);
}

void TForm1::PutOnClipboard(const std::string& Text) {
  PutTextOnClipboard(Handle, Text);
}

void TForm1::ShowQueue(const std::string& Folder, const std::vector<TQueueRow>& Rows) {
  QueueFolder_ = Folder;
  QueueRows_ = Rows;
  // New rows, none of them selected; the list asks for their cells as it paints them.
  SendMessageW(Queue, WM_SETREDRAW, FALSE, 0);
  LVITEMW None{};
  None.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Queue, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&None));
  SendMessageW(Queue, LVM_SETITEMCOUNT, Rows.size(), 0);
  SendMessageW(Queue, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Queue, nullptr, TRUE);
  ShowWindow(Queue, Rows.empty() ? SW_HIDE : SW_SHOW);
  LayOut();
}

void TForm1::ShowQueueRow(std::size_t Index) {
  // Scrolled only when the row is out of view, so that a user reading other rows is not moved
  // about at every file.
  SendMessageW(Queue, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index), FALSE);
}

void TForm1::SetQueueRow(std::size_t Index, const TQueueRow& Row) {
  if (Index >= QueueRows_.size())
    return;
  QueueRows_[Index] = Row;
  SendMessageW(Queue, LVM_REDRAWITEMS, Index, static_cast<LPARAM>(Index));
}

void TForm1::SizeQueueColumns() {
  RECT Client;
  GetClientRect(Queue, &Client);
  const int ForDpi = static_cast<int>(Dpi_);
  const TQueueColumns Widths = QueueColumns(Client.right, ForDpi);
  for (const auto& [Column, Width] :
       {std::pair{NameColumn, Widths.Name}, std::pair{SizeColumn, Widths.Size},
        std::pair{StateColumn, Widths.State}, std::pair{StreamColumn, Widths.Stream}})
    SendMessageW(Queue, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Column), MAKELPARAM(Width, 0));
  // The heading's own insets, as the list's header draws them.
  std::wstring Heading =
      WidenUtf8(FitInFont(Queue, FormFont_, QueueNameHeadingFor(QueueFolder_),
                          Widths.Name - ScaleToDpi(12, ForDpi), FitFolderHeading));
  LVCOLUMNW C{};
  C.mask = LVCF_TEXT;
  C.pszText = Heading.data();
  SendMessageW(Queue, LVM_SETCOLUMNW, NameColumn, reinterpret_cast<LPARAM>(&C));
}

void TForm1::QueueHovered(POINT At) {
  LVHITTESTINFO Hit{};
  Hit.pt = At;
  const int Row =
      static_cast<int>(SendMessageW(Queue, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&Hit)));
  const int Column = Row >= 0 ? Hit.iSubItem : -1;
  if (Row == HoverRow_ && Column == HoverColumn_)
    return;
  HoverRow_ = Row;
  HoverColumn_ = Column;
  // The tip shown is another cell's: it goes, and the next one asks for this cell's text.
  if (QueueTip)
    SendMessageW(QueueTip, TTM_POP, 0, 0);
}

void TForm1::QueueCell(LVITEMW& Item) const {
  if (Item.iItem < 0 || static_cast<std::size_t>(Item.iItem) >= QueueRows_.size())
    return;
  const TQueueRow& Row = QueueRows_[static_cast<std::size_t>(Item.iItem)];
  if (Item.mask & LVIF_IMAGE)
    Item.iImage = Item.iSubItem == NameColumn ? MarkImage(Row.Mark) : I_IMAGENONE;
  if (!(Item.mask & LVIF_TEXT) || !Item.pszText || Item.cchTextMax <= 0)
    return;
  if (Item.iSubItem < 0 || Item.iSubItem >= static_cast<int>(QueueColumnCount))
    return;
  const auto Column = static_cast<TQueueColumn>(Item.iSubItem);
  std::string Text = QueueCellText(Row, Column);
  // The list ends a text too long with its own ellipsis; one shortened elsewhere is shortened
  // here, in the room the column leaves after its insets (and the name's mark).
  const TElideSide Side = QueueColumnRule(Column).Elide;
  if (Side != TElideSide::End) {
    const int ForDpi = static_cast<int>(Dpi_);
    const int Room = static_cast<int>(SendMessageW(Queue, LVM_GETCOLUMNWIDTH, Item.iSubItem, 0)) -
                     ScaleToDpi(Column == TQueueColumn::Name ? 16 + 12 : 12, ForDpi);
    Text = FitInFont(Queue, FormFont_, Text, Room,
                     Side == TElideSide::Middle ? ElideMiddle : ElideStart);
  }
  lstrcpynW(Item.pszText, WidenUtf8(Text).c_str(), Item.cchTextMax);
}

LRESULT TForm1::FindQueueRow(const NMLVFINDITEMW* Find) const {
  // Typing a name's first letters moves to the next row whose name starts with them, as in a
  // list of files.
  if (!(Find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !Find->lvfi.psz)
    return -1;
  const std::wstring Typed = Find->lvfi.psz;
  const std::size_t Count = QueueRows_.size();
  const std::size_t Start = Find->iStart >= 0 ? static_cast<std::size_t>(Find->iStart) : 0;
  for (std::size_t K = 0; K < Count; ++K) {
    const std::size_t I = (Start + K) % Count;
    const std::wstring Name = WidenUtf8(QueueRows_[I].Name).substr(0, Typed.size());
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Name.c_str(),
                       static_cast<int>(Name.size()), Typed.c_str(),
                       static_cast<int>(Typed.size())) == CSTR_EQUAL)
      return static_cast<LRESULT>(I);
  }
  return -1;
}

int TForm1::QueueCaret() const {
  return Queue ? static_cast<int>(
                     SendMessageW(Queue, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED))
               : -1;
}

std::vector<std::size_t> TForm1::SelectedQueueRows() const {
  std::vector<std::size_t> Selected;
  if (!Queue)
    return Selected;
  for (LRESULT I = -1;
       (I = SendMessageW(Queue, LVM_GETNEXTITEM, static_cast<WPARAM>(I), LVNI_SELECTED)) >= 0;)
    Selected.push_back(static_cast<std::size_t>(I));
  return Selected;
}

std::string TForm1::QueueCopyText() const {
  return Logic.QueueCopyText(SelectedQueueRows(), "\r\n");
}
