#include "uSettings.h"

#include "uKnownFolders.h"
#include "uUtility.h"

#include <charconv>
#include <exception>
#include <optional>
#include <system_error>

std::string SettingsFileName(const std::string& ExecutablePath) {
  return GetAppDataFolder() + "Korvane" + PathDelim + "Velmora" + PathDelim +
         ChangeFileExt(ExtractFileName(ExecutablePath), ".ini");
}

TStoredFormSettings ReadFormSettings(const std::string& IniFileName) {
  TStoredFormSettings Result;
  // Reading never fails: whatever cannot be read is not stored.
  try {
    const TIniFile Ini(IniFileName);
    Result.Top = Ini.ReadOptionalInteger("FORM", "Top");
    Result.Left = Ini.ReadOptionalInteger("FORM", "Left");
    Result.Width = Ini.ReadOptionalInteger("FORM", "Width");
    Result.Height = Ini.ReadOptionalInteger("FORM", "Height");
    Result.LastFN = Ini.ReadOptionalString("OPTIONS", "LastFN");
  } catch (const std::exception&) {
  }
  return Result;
}

void WriteFormSettings(const std::string& IniFileName, const TFormSettings& Values) {
  TIniFile Ini(IniFileName);
  try {
    Ini.WriteInteger("FORM", "Top", Values.Top);
    Ini.WriteInteger("FORM", "Left", Values.Left);
    Ini.WriteInteger("FORM", "Width", Values.Width);
    Ini.WriteInteger("FORM", "Height", Values.Height);
    Ini.WriteString("OPTIONS", "LastFN", Values.LastFN);
  } catch (const EIniFileError&) {
    // The keys written before the refused one are kept, as when each was saved on its own.
    Ini.UpdateFile();
    throw;
  }
  Ini.UpdateFile();
}

TBatchSettings ReadBatchSettings(const std::string& IniFileName) {
  TBatchSettings Result;
  try {
    const TIniFile Ini(IniFileName);
    Result.OutputFolder = Ini.ReadOptionalString("BATCH", "OutputFolder").value_or("");
    Result.Update = Ini.ReadOptionalInteger("BATCH", "Update").value_or(0) != 0;
    Result.Rinex = Ini.ReadOptionalInteger("BATCH", "Rinex").value_or(0) != 0;
  } catch (const std::exception&) {
  }
  return Result;
}

void WriteBatchSettings(const std::string& IniFileName, const TBatchSettings& Values) {
  TIniFile Ini(IniFileName);
  Ini.WriteString("BATCH", "OutputFolder", Values.OutputFolder);
  Ini.WriteInteger("BATCH", "Update", Values.Update ? 1 : 0);
  Ini.WriteInteger("BATCH", "Rinex", Values.Rinex ? 1 : 0);
  Ini.UpdateFile();
}

bool IsDefault(const TBatchSettings& Values) {
  return Values.OutputFolder.empty() && !Values.Update && !Values.Rinex;
}

std::string BatchOptionsText(const TBatchSettings& Values, const TRinexSettings& Rinex) {
  std::string Text;
  const auto Add = [&Text](const std::string& Part) { Text += (Text.empty() ? "" : "; ") + Part; };
  if (!Values.OutputFolder.empty())
    Add("Captures into " + Values.OutputFolder);
  if (Values.Update)
    Add("up-to-date skipped");
  if (Values.Rinex) {
    const std::string Version =
        Rinex.Version == DefaultRinexVersion ? std::string() : " " + Rinex.Version;
    Add("RINEX" + Version + " with each" +
        (Rinex.Naming == TRinexNaming::Standard ? ", standard names" : ""));
  }
  if (Text.empty())
    return Text;
  // A sentence of its own, whichever option leads it.
  if (Text[0] >= 'a' && Text[0] <= 'z')
    Text[0] = static_cast<char>(Text[0] - 'a' + 'A');
  return Text + ".";
}

namespace {

// The settings' RINEX text fields, each with its key.
struct TRinexKey {
  const char* Key;
  TRinexField Field;
  std::string TRinexHeader::*Value;
};
constexpr TRinexKey RinexKeys[] = {
    {"Marker", TRinexField::Marker, &TRinexHeader::Marker},
    {"MarkerNumber", TRinexField::MarkerNumber, &TRinexHeader::MarkerNumber},
    {"Observer", TRinexField::Observer, &TRinexHeader::Observer},
    {"Agency", TRinexField::Agency, &TRinexHeader::Agency},
    {"ReceiverNumber", TRinexField::ReceiverNumber, &TRinexHeader::ReceiverNumber},
    {"ReceiverType", TRinexField::ReceiverType, &TRinexHeader::ReceiverType},
    {"ReceiverVersion", TRinexField::ReceiverVersion, &TRinexHeader::ReceiverVersion},
    {"AntennaNumber", TRinexField::AntennaNumber, &TRinexHeader::AntennaNumber},
    {"AntennaType", TRinexField::AntennaType, &TRinexHeader::AntennaType},
};

// A metre figure as the settings keep it: '.' as the decimal point whatever the locale, read
// back to the same double.
std::string MetresText(double Value) {
  char Text[64];
  const auto [End, Ec] = std::to_chars(Text, Text + sizeof Text, Value);
  return Ec == std::errc() ? std::string(Text, End) : std::string("0");
}

} // namespace

TRinexSettings ReadRinexSettings(const std::string& IniFileName) {
  TRinexSettings Result;
  try {
    const TIniFile Ini(IniFileName);
    for (const TRinexKey& K : RinexKeys) {
      std::string Value = Ini.ReadOptionalString("RINEX", K.Key).value_or("");
      // Laid out again, as the field holds it: a radome shorter than its four columns ends in
      // blanks, which a settings file edited by hand may have lost.
      if (K.Field == TRinexField::AntennaType)
        Value = IgsAntennaType(Value);
      // A value the header cannot hold would make every RINEX file fail; it is dropped.
      if (RinexFieldError(K.Field, Value).empty())
        Result.Header.*K.Value = Value;
    }
    if (const std::optional<std::string> H = Ini.ReadOptionalString("RINEX", "DeltaH");
        H && !H->empty()) {
      const std::string Text = *H + "," + Ini.ReadOptionalString("RINEX", "DeltaE").value_or("0") +
                               "," + Ini.ReadOptionalString("RINEX", "DeltaN").value_or("0");
      // Sets the delta only when all three are metres it takes.
      ParseAntennaDelta(Text, Result.Header);
    }
    const std::string Version = Ini.ReadOptionalString("RINEX", "Version").value_or("");
    if (IsRinexVersion(Version))
      Result.Version = Version;
    if (Ini.ReadOptionalString("RINEX", "Names").value_or("") == "standard")
      Result.Naming = TRinexNaming::Standard;
  } catch (const std::exception&) {
  }
  return Result;
}

void WriteRinexSettings(const std::string& IniFileName, const TRinexSettings& Values) {
  TIniFile Ini(IniFileName);
  for (const TRinexKey& K : RinexKeys)
    Ini.WriteString("RINEX", K.Key, Values.Header.*K.Value);
  const TRinexHeader& H = Values.Header;
  Ini.WriteString("RINEX", "DeltaH", H.HaveDelta ? MetresText(H.DeltaH) : std::string());
  Ini.WriteString("RINEX", "DeltaE", H.HaveDelta ? MetresText(H.DeltaE) : std::string());
  Ini.WriteString("RINEX", "DeltaN", H.HaveDelta ? MetresText(H.DeltaN) : std::string());
  Ini.WriteString("RINEX", "Version", Values.Version);
  Ini.WriteString("RINEX", "Names", Values.Naming == TRinexNaming::Standard ? "standard" : "plain");
  Ini.UpdateFile();
}
