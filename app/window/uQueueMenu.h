#pragma once
// The batch list's context menu as the window logic hands it to a view: the items in their order,
// each with what it shows and the command it stands for. A view turns the list into its
// toolkit's menu and gives the chosen item's id back to TFormController::QueueMenuChosen.

#include <string>

// What an item of the batch list's menu does.
enum class TQueueMenuId {
  Copy,
  RemoveRows,
  OpenFolder,
  SaveList,
  WriteRinex,
  CapturesBeside,
  CapturesInto,
  SkipUpToDate,
  RinexOption,
  RinexHeader,
  RinexVersionDefault,
  RinexVersionOther,
  StandardNames,
  StopBatch,
  Count // the number of ids, not an item
};

struct TMenuItem {
  // A line between groups of items; it has no other field.
  bool Separator = false;
  TQueueMenuId Id = TQueueMenuId::Copy;
  std::string Caption;
  // The key that does the same, as the menu shows it beside the caption ("Del"), or empty.
  std::string Shortcut;
  bool Enabled = true;
  bool Checkable = false, Checked = false;
  // Items of one group other than 0 are exclusive: one of them is checked, drawn as a radio.
  int RadioGroup = 0;
  bool operator==(const TMenuItem&) const = default;
};
