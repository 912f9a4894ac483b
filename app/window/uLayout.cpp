#include "uLayout.h"

#include <algorithm>
#include <vector>

const std::array<TDesignControl, ControlCount> DesignControls = {{
    {TControl::Label1, {16, 12, 42, 13}, AnchorLeft | AnchorTop},
    {TControl::FileName, {75, 8, 464, 21}, AnchorLeft | AnchorTop | AnchorRight},
    {TControl::Open, {543, 6, 90, 25}, AnchorTop | AnchorRight},
    {TControl::Header, {80, 35, 553, 462}, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom},
    {TControl::Label2, {80, 498, 423, 28}, AnchorLeft | AnchorRight | AnchorBottom},
    {TControl::Convert, {543, 500, 90, 25}, AnchorRight | AnchorBottom},
    {TControl::StatusBar, {0, 527, 635, 19}, AnchorLeft | AnchorRight | AnchorBottom},
}};

int ScaleToDpi(int Pixels, int Dpi) {
  // Half a pixel away from zero, as MulDiv rounds.
  const long long N = static_cast<long long>(Pixels) * Dpi;
  return static_cast<int>(N >= 0 ? (N + 48) / 96 : -((-N + 48) / 96));
}

namespace {

// One axis of a control: the distances to the edges it is anchored to are scaled, not its
// position, so that rounding at any DPI never moves a control past the client's edge.
void Span(int Pos, int Size, int Design, int Client, bool Near, bool Far, int Dpi, int& OutPos,
          int& OutSize) {
  const int FarGap = ScaleToDpi(Design - Pos - Size, Dpi);
  if (Near && Far) {
    OutPos = ScaleToDpi(Pos, Dpi);
    OutSize = Client - FarGap - OutPos;
  } else if (Far) {
    OutSize = ScaleToDpi(Size, Dpi);
    OutPos = Client - FarGap - OutSize;
  } else {
    OutPos = ScaleToDpi(Pos, Dpi);
    OutSize = ScaleToDpi(Size, Dpi);
  }
}

TBounds& At(TFormLayout& Layout, TControl C) {
  return Layout[static_cast<std::size_t>(C)];
}

const TDesignControl& DesignOf(TControl C) {
  return DesignControls[static_cast<std::size_t>(C)];
}

// The gap between the header view and the batch list while both are shown.
int QueueGap(int Dpi) {
  return ScaleToDpi(6, Dpi);
}

// A line of the batch list: its heading, a row and its frame.
int QueueLine(const TLayoutMeasures& M) {
  return M.QueueLineHeight > 0 ? M.QueueLineHeight : M.HeaderLineHeight;
}

} // namespace

int HeaderLeastHeight(const TLayoutMeasures& M) {
  return M.Queued ? M.HeaderLineHeight + QueueGap(M.Dpi) + QueueLine(M) : M.HeaderLineHeight;
}

int TextLineCount(const std::string& Text) {
  return 1 + static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

TQueueLayout QueueLayout(const TBounds& Header, const TLayoutMeasures& M) {
  const int Height = std::max(Header.Height, 0);
  const int Gap = QueueGap(M.Dpi);
  const int HeaderLine = M.HeaderLineHeight;
  const int ListLine = QueueLine(M);
  int HeaderHeight = 0, Below = 0;
  if (Height >= HeaderLine + Gap + ListLine) {
    const int Lines = std::max(M.HeaderLines, QueueHeaderLeastLines);
    const int Needed = HeaderLine + (Lines - 1) * std::max(M.HeaderLinePitch, 0);
    // The list keeps a few rows before the header view takes more than its line.
    const int ListLeast = std::max(ListLine, ScaleToDpi(60, M.Dpi));
    HeaderHeight = std::clamp(Height - Gap - ListLeast, HeaderLine, std::max(HeaderLine, Needed));
    Below = HeaderHeight + Gap;
  } else if (Height < ListLine) {
    HeaderHeight = Height;
    Below = Height;
  }
  TQueueLayout L;
  L.Header = {Header.Left, Header.Top, Header.Width, HeaderHeight};
  L.Queue = {Header.Left, Header.Top + Below, Header.Width, Height - Below};
  return L;
}

TFormLayout FormLayout(int ClientWidth, int ClientHeight, const TLayoutMeasures& M) {
  TFormLayout L{};
  for (const TDesignControl& D : DesignControls) {
    TBounds& B = At(L, D.Control);
    Span(D.Bounds.Left, D.Bounds.Width, DesignClientWidth, ClientWidth,
         (D.Anchors & AnchorLeft) != 0, (D.Anchors & AnchorRight) != 0, M.Dpi, B.Left, B.Width);
    Span(D.Bounds.Top, D.Bounds.Height, DesignClientHeight, ClientHeight,
         (D.Anchors & AnchorTop) != 0, (D.Anchors & AnchorBottom) != 0, M.Dpi, B.Top, B.Height);
  }
  // In a window narrower than the design allows, the buttons stop at the left edges of the
  // controls that stretch beside them (whose width is then nothing).
  TBounds& Open = At(L, TControl::Open);
  Open.Left = std::max(Open.Left, At(L, TControl::FileName).Left);
  TBounds& Convert = At(L, TControl::Convert);
  Convert.Left = std::max(Convert.Left, At(L, TControl::Label2).Left);
  // The caption label is as large as its text needs in the font used: a wider font than the
  // design's would cut "Filename" short.
  TBounds& Label1 = At(L, TControl::Label1);
  Label1.Width = std::max(Label1.Width, M.Label1Width);
  Label1.Height = std::max(Label1.Height, M.Label1Height);
  // The status line is as tall as its font needs, along the bottom; what it needs beyond the
  // design is taken from the header view, and the controls between move up with it.
  TBounds& Status = At(L, TControl::StatusBar);
  const int StatusGrowth = std::max(0, M.StatusHeight - Status.Height);
  Status.Height += StatusGrowth;
  Status.Top = ClientHeight - Status.Height;
  TBounds& Header = At(L, TControl::Header);
  TBounds& Label2 = At(L, TControl::Label2);
  Header.Height -= StatusGrowth;
  Label2.Top -= StatusGrowth;
  Convert.Top -= StatusGrowth;
  // The description grows upward into the header view, by what its text needs at the design's
  // width at most, so that narrowing the window never trades the view's lines for a taller
  // description; and the view keeps its least height.
  if (M.Label2Height) {
    const int DesignWidth = ScaleToDpi(DesignOf(TControl::Label2).Bounds.Width, M.Dpi);
    int Needed = M.Label2Height(DesignWidth);
    if (Label2.Width > 0 && Label2.Width > DesignWidth)
      Needed = std::min(Needed, M.Label2Height(Label2.Width));
    const int Room = std::max(0, Header.Height - HeaderLeastHeight(M));
    const int Growth = std::clamp(Needed - Label2.Height, 0, Room);
    Header.Height -= Growth;
    Label2.Top -= Growth;
    Label2.Height += Growth;
  }
  for (TBounds& B : L) {
    B.Width = std::max(0, B.Width);
    B.Height = std::max(0, B.Height);
  }
  return L;
}

int StatusLineHeight(int FontHeight, int Dpi) {
  return FontHeight + ScaleToDpi(4, Dpi);
}

TStatusTextRoom StatusTextRoom(int PanelWidth, int GripWidth, int Dpi) {
  const int Left = ScaleToDpi(4, Dpi);
  return {Left, std::max(0, PanelWidth - Left - GripWidth - ScaleToDpi(2, Dpi))};
}

int StatusTipWidth(int Dpi) {
  return ScaleToDpi(600, Dpi);
}

TQueueColumns QueueColumns(int Width, int Dpi) {
  TQueueColumns C;
  Width = std::max(0, Width);
  // "999.9 MB" in the list's font, with its insets.
  C.Size = std::min(Width, ScaleToDpi(64, Dpi));
  C.Name = (Width - C.Size) * 3 / 10;
  C.State = (Width - C.Size - C.Name) / 2;
  C.Stream = Width - C.Size - C.Name - C.State;
  return C;
}

TColumnRule QueueColumnRule(TQueueColumn Column) {
  switch (Column) {
  case TQueueColumn::Name:
    return {TElideSide::Middle, false};
  case TQueueColumn::Size:
    return {TElideSide::End, true};
  case TQueueColumn::State:
  case TQueueColumn::Stream:
    return {TElideSide::End, false};
  }
  return {};
}

const std::string& QueueCellText(const TQueueRow& Row, TQueueColumn Column) {
  switch (Column) {
  case TQueueColumn::Name:
    return Row.Name;
  case TQueueColumn::Size:
    return Row.Size;
  case TQueueColumn::State:
    return Row.State;
  case TQueueColumn::Stream:
    return Row.Stream;
  }
  return Row.State;
}

const std::string& QueueCellTip(const TQueueRow& Row, TQueueColumn Column) {
  return Column == TQueueColumn::Stream && !Row.StreamWhole.empty() ? Row.StreamWhole : Row.Whole;
}

TMarkShape MarkShape(TRowMark Mark) {
  switch (Mark) {
  case TRowMark::None:
    return {};
  case TRowMark::Running: // a triangle pointing on, filled
    return {{{{5, 3}, {13, 8}, {5, 13}}}, true, 0x0050C0};
  case TRowMark::Done: // a tick
    return {{{{3, 8}, {6, 12}, {13, 3}}}, false, 0x00802A};
  case TRowMark::Failed: // a cross
    return {{{{4, 4}, {12, 12}}, {{12, 4}, {4, 12}}}, false, 0xC00000};
  case TRowMark::Stopped: // a bar
    return {{{{4, 8}, {12, 8}}}, false, 0x707070};
  case TRowMark::Warning: // an exclamation mark: a stroke and a dot below it
    return {{{{8, 2}, {8, 10}}, {{8, 13}, {8, 14}}}, false, 0xB06000};
  }
  return {};
}

bool ReturnPresses(TControl Focused) {
  return Focused == TControl::Open || Focused == TControl::Convert;
}

namespace {

constexpr const char* Ellipsis = "\xE2\x80\xA6";

// The byte offsets where the characters of a UTF-8 text start, and its end.
std::vector<std::size_t> CharacterStarts(const std::string& S) {
  std::vector<std::size_t> Starts;
  for (std::size_t I = 0; I < S.size(); ++I)
    if ((static_cast<unsigned char>(S[I]) & 0xC0) != 0x80)
      Starts.push_back(I);
  Starts.push_back(S.size());
  return Starts;
}

// The longest text made by Make(K) for K in [0, Count] that fits, Make's width growing with K;
// empty when even Make(0) does not fit.
template <typename TMake>
std::string Longest(std::size_t Count, const TMake& Make, const TTextWidth& Width, int Room) {
  if (Width(Make(0)) > Room)
    return {};
  std::size_t Fits = 0, TooMany = Count + 1;
  while (TooMany - Fits > 1) {
    const std::size_t Mid = Fits + (TooMany - Fits) / 2;
    if (Width(Make(Mid)) <= Room)
      Fits = Mid;
    else
      TooMany = Mid;
  }
  return Make(Fits);
}

bool IsSeparator(char C) {
  return C == '/' || C == '\\';
}

bool IsLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// The length of the root a path starts with at At ("/", "\\", "C:\"), 0 where no path starts.
std::size_t RootAt(const std::string& Text, std::size_t At) {
  if (At < Text.size() && IsSeparator(Text[At])) {
    std::size_t End = At;
    while (End < Text.size() && IsSeparator(Text[End]))
      ++End;
    return End - At;
  }
  if (At + 2 < Text.size() && IsLetter(Text[At]) && Text[At + 1] == ':' &&
      IsSeparator(Text[At + 2]))
    return 3;
  return 0;
}

bool IsSpace(char C) {
  return C == ' ' || C == '\t';
}

// Where the words around a path begin again: a quote, or a clause's "; " or ": ". A name's
// folders may hold spaces, so a space alone never ends them.
bool EndsFolders(const std::string& Text, std::size_t At) {
  const char C = Text[At];
  if (C == '\'' || C == '"')
    return true;
  return (C == ';' || C == ':') && At + 1 < Text.size() && IsSpace(Text[At + 1]);
}

// The folders of a path (its root, and each folder with the separator after it) as a status
// text names them: a path starts at the text's start or after a space or a quote, with a root,
// or is a relative name in quotes; its folders end at its last separator before the words
// around it begin again or the next path starts. The file name after them is not part of them,
// so that it always stays whole.
struct TFolders {
  std::size_t Start = 0, Root = 0, End = 0; // End: after the last separator
};

std::vector<TFolders> FoldersIn(const std::string& Text) {
  std::vector<TFolders> Found;
  const auto StartsPath = [&](std::size_t At) {
    return (At == 0 || IsSpace(Text[At - 1]) || Text[At - 1] == '\'' || Text[At - 1] == '"') &&
           RootAt(Text, At) > 0;
  };
  // A name in quotes may also be relative ('logs/base.hcn'): a quote after a space, and a
  // separator before the closing one.
  const auto StartsQuotedName = [&](std::size_t At) {
    if (At == 0 || (Text[At - 1] != '\'' && Text[At - 1] != '"') ||
        (At >= 2 && !IsSpace(Text[At - 2])))
      return false;
    const std::size_t Close = Text.find(Text[At - 1], At);
    return Close != std::string::npos && Text.find_first_of("/\\", At) < Close;
  };
  std::size_t At = 0;
  while (At < Text.size()) {
    if (!StartsPath(At) && !StartsQuotedName(At)) {
      ++At;
      continue;
    }
    TFolders F{At, RootAt(Text, At), 0};
    F.End = At + F.Root;
    std::size_t I = F.End;
    for (; I < Text.size() && !EndsFolders(Text, I) && !StartsPath(I); ++I)
      if (IsSeparator(Text[I]))
        F.End = I + 1;
    Found.push_back(F);
    At = std::max(I, F.End);
  }
  return Found;
}

} // namespace

std::string FitStatusText(const std::string& Text, const TTextWidth& Width, int Room) {
  const int Whole = Width(Text);
  if (Whole <= Room)
    return Text;
  std::vector<std::string> Pieces; // words and folders in turn: even indexes words, odd folders
  std::vector<std::size_t> Roots;  // each folders' root's length
  std::size_t Done = 0;
  for (const TFolders& F : FoldersIn(Text)) {
    Pieces.push_back(Text.substr(Done, F.Start - Done));
    Pieces.push_back(Text.substr(F.Start, F.End - F.Start));
    Roots.push_back(F.Root);
    Done = F.End;
  }
  Pieces.push_back(Text.substr(Done));
  // The folders go first: the file names, the sizes and the words say most about the text.
  // Every path's folders wider than a common limit are shortened down to it, the largest limit
  // with which the text fits: a path keeps its root and as many of the folders nearest its file
  // name as fit, the others left out for an ellipsis ("/…/Day 1/logs/"); at the least its root,
  // an ellipsis and its last separator ("C:\…\").
  const auto ShortFolders = [&](std::size_t Index, int Limit) {
    const std::string& F = Pieces[2 * Index + 1];
    if (Width(F) <= Limit)
      return F;
    // Where each folder after the root starts.
    std::vector<std::size_t> Starts;
    for (std::size_t I = Roots[Index]; I < F.size(); ++I)
      if (I == Roots[Index] || IsSeparator(F[I - 1]))
        Starts.push_back(I);
    if (Starts.empty())
      return F;
    const std::string Root = F.substr(0, Roots[Index]);
    // The last K folders kept, after the separator before them.
    const auto Kept = [&](std::size_t K) {
      const std::size_t From = K == 0 ? F.size() : Starts[Starts.size() - K];
      return Root + Ellipsis + F[From - 1] + F.substr(From);
    };
    std::string Best = Kept(0);
    for (std::size_t K = 1; K < Starts.size(); ++K) {
      std::string Longer = Kept(K);
      if (Width(Longer) > Limit)
        break;
      Best = std::move(Longer);
    }
    return Best;
  };
  const auto WithLimit = [&](int Limit) {
    std::string Out;
    for (std::size_t I = 0; I < Pieces.size(); ++I)
      Out += I % 2 == 1 ? ShortFolders(I / 2, Limit) : Pieces[I];
    return Out;
  };
  int Fits = 0;
  int TooWide = Whole + 1;
  while (TooWide - Fits > 1) {
    const int Mid = Fits + (TooWide - Fits) / 2;
    if (Width(WithLimit(Mid)) <= Room)
      Fits = Mid;
    else
      TooWide = Mid;
  }
  // Too narrow even so: both ends stay, the start saying what was done, the end the outcome
  // (the reason of an error, the per cent, the seconds).
  return ElideMiddle(WithLimit(Fits), Width, Room);
}

std::string ElideMiddle(const std::string& S, const TTextWidth& Width, int Room) {
  if (Width(S) <= Room)
    return S;
  const std::vector<std::size_t> Starts = CharacterStarts(S);
  const std::size_t Count = Starts.size() - 1;
  const auto Make = [&](std::size_t Kept) {
    const std::size_t Head = (Kept + 1) / 2, Tail = Kept / 2;
    return S.substr(0, Starts[Head]) + Ellipsis + S.substr(Starts[Count - Tail]);
  };
  return Longest(Count - 1, Make, Width, Room);
}

std::string FitFolderHeading(const std::string& Folder, const TTextWidth& Width, int Room) {
  if (Width(Folder) <= Room)
    return Folder;
  // Where each folder name starts, from the last but the trailing separator's back: the text
  // kept is an ellipsis and the folders from one of them on.
  std::size_t End = Folder.size();
  if (End > 0 && IsSeparator(Folder[End - 1]))
    --End;
  std::string Best;
  for (std::size_t I = End; I-- > 0;) {
    if (!IsSeparator(Folder[I]))
      continue;
    std::string Kept = Ellipsis + Folder.substr(I);
    if (Width(Kept) > Room)
      break;
    Best = std::move(Kept);
  }
  return Best.empty() ? ElideStart(Folder, Width, Room) : Best;
}

std::string ElideStart(const std::string& S, const TTextWidth& Width, int Room) {
  if (Width(S) <= Room)
    return S;
  const std::vector<std::size_t> Starts = CharacterStarts(S);
  const std::size_t Count = Starts.size() - 1;
  return Longest(
      Count - 1, [&](std::size_t K) { return Ellipsis + S.substr(Starts[Count - K]); }, Width,
      Room);
}

std::optional<std::string> StatusTooltip(const std::string& Whole, const std::string& Shown) {
  if (Shown == Whole)
    return std::nullopt;
  return Whole;
}

bool StatusCopyEnabled(const std::string& Whole) {
  return !Whole.empty();
}
