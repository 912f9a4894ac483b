/*
 * Converts between a RINEX header and the texts of the dialog's fields. RinexHeaderFormOf fills
 * the texts, and Check trims and judges them in field order, building Header as it goes and
 * stopping at the first one refused. Both walk RinexFormFields by index, so its order must be that
 * of Texts. FieldOf ties a field to its header member; the antenna delta has no single text member
 * and is handled apart.
 */
#include "uRinexForm.h"

namespace {

// The header's text field of each form field but the delta, and how the reason names it.
struct TFieldOf {
  TRinexField Field;
  // A pointer to member, so that one loop can read or write whichever header text the field stands
  // for.
  std::string TRinexHeader::*Value;
  const char* Name;
};

TFieldOf FieldOf(TRinexFormField Field) {
  switch (Field) {
  case TRinexFormField::Marker:
    return {TRinexField::Marker, &TRinexHeader::Marker, "marker name"};
  case TRinexFormField::MarkerNumber:
    return {TRinexField::MarkerNumber, &TRinexHeader::MarkerNumber, "marker number"};
  case TRinexFormField::Observer:
    return {TRinexField::Observer, &TRinexHeader::Observer, "observer"};
  case TRinexFormField::Agency:
    return {TRinexField::Agency, &TRinexHeader::Agency, "agency"};
  case TRinexFormField::ReceiverNumber:
    return {TRinexField::ReceiverNumber, &TRinexHeader::ReceiverNumber, "receiver number"};
  case TRinexFormField::ReceiverType:
    return {TRinexField::ReceiverType, &TRinexHeader::ReceiverType, "receiver type"};
  case TRinexFormField::ReceiverVersion:
    return {TRinexField::ReceiverVersion, &TRinexHeader::ReceiverVersion, "receiver version"};
  case TRinexFormField::AntennaNumber:
    return {TRinexField::AntennaNumber, &TRinexHeader::AntennaNumber, "antenna number"};
  case TRinexFormField::AntennaType:
  // The delta would get the antenna type's entry, so callers must branch off AntennaDelta before
  // they use the result.
  case TRinexFormField::AntennaDelta:
    break;
  }
  return {TRinexField::AntennaType, &TRinexHeader::AntennaType, "antenna type"};
}

std::string Trimmed(const std::string& Text) {
  const std::size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos)
    return {};
  // For two blanks, "ab" and a blank, First is 2 and the last is 3, giving length 2. The last
  // search cannot fail, since First was found.
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

} // namespace

const std::array<TRinexFormFieldInfo, RinexFormFieldCount>& RinexFormFields() {
  // Built on the first call and shared afterwards. A missing entry would still compile, leaving a
  // zeroed one at the end with null Label and Hint.
  static const std::array<TRinexFormFieldInfo, RinexFormFieldCount> Fields = {{
      {TRinexFormField::Marker, "Marker name", "each log's name"},
      {TRinexFormField::MarkerNumber, "Marker number", ""},
      {TRinexFormField::Observer, "Observer", ""},
      {TRinexFormField::Agency, "Agency", ""},
      {TRinexFormField::ReceiverNumber, "Receiver number", ""},
      {TRinexFormField::ReceiverType, "Receiver type", ""},
      {TRinexFormField::ReceiverVersion, "Receiver version", ""},
      {TRinexFormField::AntennaNumber, "Antenna number", ""},
      {TRinexFormField::AntennaType, "Antenna type", "IGS code and radome: TRM57971.00 NONE"},
      {TRinexFormField::AntennaDelta, "Antenna delta (m)", "height, or height,east,north: 1.523"},
  }};
  return Fields;
}

bool TRinexHeaderForm::Check() {
  // Results of an earlier Check are cleared first; BadField equal to the field count means that no
  // field is refused.
  Header = {};
  BadField = RinexFormFieldCount;
  Why.clear();
  const auto Refuse = [this](std::size_t Index, const std::string& Name, const std::string& R) {
    BadField = Index;
    Why = "The " + Name + " " + R + ".";
    // Fields accepted before the bad one are dropped too, so a refused form never leaves a
    // half-filled header.
    Header = {};
    return false;
  };
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
    const TRinexFormField Field = RinexFormFields()[I].Field;
    const std::string Text = Trimmed(Texts[I]);
    if (Field == TRinexFormField::AntennaDelta) {
      if (Text.empty())
        continue;
      // The parser writes the delta straight into Header and returns a reason, empty on success.
      if (const std::string R = ParseAntennaDelta(Text, Header); !R.empty())
        return Refuse(I, "antenna delta", R);
      continue;
    }
    const TFieldOf Of = FieldOf(Field);
    // The text as typed is judged first, so that the reason names its own length; the antenna
    // type's IGS layout only adds blanks, which must still fit.
    if (const std::string R = RinexFieldError(Of.Field, Text); !R.empty())
      return Refuse(I, Of.Name, R);
    // Only the antenna type is laid out anew; for the other texts the second check sees the same
    // value and passes again.
    const std::string Value = Field == TRinexFormField::AntennaType ? IgsAntennaType(Text) : Text;
    if (const std::string R = RinexFieldError(Of.Field, Value); !R.empty())
      return Refuse(I, Of.Name, R + " once laid out as the IGS writes it");
    Header.*Of.Value = Value;
  }
  return true;
}

TRinexHeaderForm RinexHeaderFormOf(const TRinexHeader& Header) {
  TRinexHeaderForm Form;
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
    const TRinexFormField Field = RinexFormFields()[I].Field;
    Form.Texts[I] = Field == TRinexFormField::AntennaDelta ? AntennaDeltaText(Header)
                                                           : Header.*FieldOf(Field).Value;
  }
  return Form;
}
