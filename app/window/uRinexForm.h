#pragma once
// The "RINEX header" dialog's logic, the same in both toolkits: its fields in order, their
// labels, the texts a header shows in them, and the header read back from what was typed, or
// the first field that cannot stand with the reason why. A window only shows the fields and the
// reason, and puts the focus where it is told.

#include <array>
#include <cstddef>
#include <string>

#include "Rinex.h"

// The dialog's fields, in the order it shows them.
enum class TRinexFormField {
  Marker,
  MarkerNumber,
  Observer,
  Agency,
  ReceiverNumber,
  ReceiverType,
  ReceiverVersion,
  AntennaNumber,
  AntennaType,
  AntennaDelta
};
constexpr std::size_t RinexFormFieldCount = 10;

struct TRinexFormFieldInfo {
  TRinexFormField Field;
  const char* Label; // beside the field
  const char* Hint;  // shown greyed in the field while it is empty; may be empty
};
// The fields in order: Fields()[I] is the field of Texts[I].
const std::array<TRinexFormFieldInfo, RinexFormFieldCount>& RinexFormFields();

struct TRinexHeaderForm {
  // What each field holds, in the order of RinexFormFields: set from a header when the dialog
  // opens (RinexHeaderFormOf), then as typed.
  std::array<std::string, RinexFormFieldCount> Texts;
  // Set by Check: the header the texts make when they are all good; otherwise the index of the
  // first field that is not and why ("The observer takes at most 20 characters (it has 23).").
  TRinexHeader Header;
  std::size_t BadField = RinexFormFieldCount;
  std::string Why;

  // Whether the texts make a header the RINEX files can hold. Blanks around a text are dropped:
  // they cannot be seen in a field. An empty field gives nothing (the marker: each log's name).
  bool Check();
};

// The form's texts for Header, as the dialog shows them when it opens.
TRinexHeaderForm RinexHeaderFormOf(const TRinexHeader& Header);
