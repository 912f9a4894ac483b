#pragma once
// The "RINEX header" dialog on Windows: a label and a field per line of the form, the reason a
// value is refused, OK and Cancel. What the fields are, what they show and whether OK may be
// taken is the form's (uRinexForm); the dialog shows them, and on a value that cannot stand keeps
// the texts, says why and puts the focus there.

#include <windows.h>

#include <cstddef>

#include "uRinexForm.h"

// The dialog's controls, for GetDlgItem: the field of the form's Index-th text, its label, and
// the reason a value was refused (empty and hidden until then). OK and Cancel are IDOK and
// IDCANCEL.
constexpr int RinexFieldId(std::size_t Index) {
  return 1000 + static_cast<int>(Index);
}
constexpr int RinexLabelId(std::size_t Index) {
  return 1100 + static_cast<int>(Index);
}
constexpr int RinexWhyId = 1200;

// Shows the dialog over Owner with Form's texts, modal; true once OK was taken with texts the
// form checked good (Form then holds them and their header), false when it was cancelled.
bool AskRinexHeader(HWND Owner, TRinexHeaderForm& Form);
