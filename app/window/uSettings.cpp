#include "uSettings.h"

#include "uKnownFolders.h"
#include "uUtility.h"

#include <exception>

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

std::string BatchOptionsText(const TBatchSettings& Values) {
  std::string Text;
  const auto Add = [&Text](const std::string& Part) { Text += (Text.empty() ? "" : "; ") + Part; };
  if (!Values.OutputFolder.empty())
    Add("Captures into " + Values.OutputFolder);
  if (Values.Update)
    Add("up-to-date skipped");
  if (Values.Rinex)
    Add("RINEX with each");
  if (Text.empty())
    return Text;
  // A sentence of its own, whichever option leads it.
  if (Text[0] >= 'a' && Text[0] <= 'z')
    Text[0] = static_cast<char>(Text[0] - 'a' + 'A');
  return Text + ".";
}
