#pragma once
// Which files the window takes: the name in the file-name box (kept as bytes), where the open
// dialog starts, the files chosen in it, dropped on the window or named on the command line, the
// texts that refuse them, and what Convert does with the box.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The file the box names: the bytes last put into it while it shows them unchanged, else its
// text. A name that is not valid UTF-8 shows with replacement characters, from which its bytes
// cannot be had back.
class TInputName {
public:
  // Bytes went into the box, which shows them as Shown (UTF-8, as read back from the box).
  void Set(std::string Bytes, std::string Shown);
  // The bytes of the file the box names while it shows Text (UTF-8); nothing when that text
  // can only be a changed copy of a name that is not valid UTF-8 (it holds a replacement
  // character), which names no file exactly.
  std::optional<std::string> Name(const std::string& Text) const;
  // The same, or the text itself when it names no file exactly.
  std::string NameOrText(const std::string& Text) const { return Name(Text).value_or(Text); }

private:
  std::string Bytes_;
  std::string Shown_;
};

// True when Text holds U+FFFD, the replacement character.
bool HasReplacementCharacter(const std::string& Text);

// Where the open dialog starts for the name in the box, and the name it proposes.
struct TChooserStart {
  std::string Folder;
  std::string Name;
};
// A dialog that takes a starting folder of any length.
inline constexpr std::size_t NoFolderLimit = static_cast<std::size_t>(-1);
// The longest starting folder given to the Windows open dialog, in UTF-16 units with its closing
// separator: the longest folder Windows makes without the long form (MAX_PATH - 12, room for an
// 8.3 name in it). The dialog works on the folder in a MAX_PATH buffer with more after it; under
// wine a folder of 258 characters and more crashes it with a write through a null pointer.
inline constexpr std::size_t WindowsDialogFolderLimit = 248;
// The box's folder and name. A folder longer than FolderLimit UTF-16 units gives way to the
// nearest folder above it that is not, or to none (the dialog starts where the system puts it).
TChooserStart ChooserStartFor(const std::string& BoxName, std::size_t FolderLimit = NoFolderLimit);

// A file offered as input: the one to select, or the status text that refuses it.
struct TInputChoice {
  std::optional<std::string> Select;
  std::string Refusal;
  // With a refusal: the text the box shows, as a name without bytes of its own; nothing when the
  // box keeps what it holds.
  std::optional<std::string> BoxText;
};

// A name the open dialog answered with (UTF-8): refused when it holds a replacement character,
// for the dialog's text has then already lost the name's bytes.
TInputChoice ChosenInput(const std::string& Chosen);

// One URL of a drop, as the toolkit reads it.
struct TDroppedUrl {
  bool IsLocalFile = false;
  std::string Host;    // the host it names; empty for none
  std::string Display; // the URL as shown to the user
  std::string Path;    // its path's bytes, percent-decoded
};

// One file offered together with others (chosen, dropped or named at once): its name, as bytes,
// or the text that refuses it before it is read, with the name as the user gave it.
struct TBatchFile {
  std::string Path;
  std::string Refusal;
  // False for a folder that holds no HCN file: its row says so, but a batch counts files, and
  // it is none, as the converter does not count one either.
  bool Counted = true;
};

// What names given from outside the dialog (the FILE arguments) come to, in their order: a file
// itself, a folder the HCN files directly in it, in name order (a folder that cannot be read is
// refused; one with none is refused and not counted).
std::vector<TBatchFile> GivenFiles(const std::vector<std::string>& Paths);
// The same for a drop: only local files are taken, for a file URL naming another host is no file
// of this machine's, whatever its path says.
std::vector<TBatchFile> DroppedFiles(const std::vector<TDroppedUrl>& Urls);
// The names the open dialog answered with, in name order (the dialog gives several in the order
// they were clicked), each refused as ChosenInput refuses it.
std::vector<TBatchFile> ChosenFiles(const std::vector<std::string>& Chosen);

// What Convert does with the box: convert Source into Dest, or refuse with a status text.
struct TConvertPlan {
  std::string Source, Dest;
  std::string Refusal;
};
// Name is TInputName::Name for the box's Text.
TConvertPlan PlanConvert(const std::optional<std::string>& Name, const std::string& Text);
