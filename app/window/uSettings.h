#pragma once
// This program's settings: sections FORM (Top, Left, Width, Height) and OPTIONS (LastFN) of a
// per-user settings file, BATCH (OutputFolder, Update, Rinex) for batches and RINEX for the
// RINEX files the window writes.

#include "Rinex.h"
#include "uIniFile.h"

#include <cstdint>
#include <optional>
#include <string>

// GetAppDataFolder() + "Korvane/Velmora/" (with the platform's PathDelim) + the executable's file
// name with extension ".ini".
std::string SettingsFileName(const std::string& ExecutablePath);

// What the window keeps: its outer bounds and the file-name box.
struct TFormSettings {
  std::int32_t Top = 0;
  std::int32_t Left = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string LastFN;
};

// The same as a settings file holds them: each value that is absent or malformed is nothing.
struct TStoredFormSettings {
  std::optional<std::int32_t> Top;
  std::optional<std::int32_t> Left;
  std::optional<std::int32_t> Width;
  std::optional<std::int32_t> Height;
  std::optional<std::string> LastFN;
};

// Reads the five values; never fails: a file that cannot be read holds none of them.
TStoredFormSettings ReadFormSettings(const std::string& IniFileName);
// Writes Top, Left, Width, Height, then LastFN, and saves the file once. The first write that
// fails ends it by throwing: the keys after it are not tried, the ones before it are saved.
void WriteFormSettings(const std::string& IniFileName, const TFormSettings& Values);

// Where a batch writes its captures (empty: beside each input) and whether it skips captures
// already up to date, as the converter's -o and -u do.
struct TBatchSettings {
  std::string OutputFolder;
  bool Update = false;
  bool Rinex = false; // RINEX written with each capture, where RTKLIB's convbin is installed
};
// Whether they are the defaults, with which a single Convert does exactly what it always did.
bool IsDefault(const TBatchSettings& Values);
// Reads them; never fails: what cannot be read is the default.
TBatchSettings ReadBatchSettings(const std::string& IniFileName);
// Writes them and saves the file; throws EIniFileError when it cannot.
void WriteBatchSettings(const std::string& IniFileName, const TBatchSettings& Values);

// The RINEX files the window writes: the surveyor's header, the version and how they are named.
// Kept in section RINEX: Marker, MarkerNumber, Observer, Agency, ReceiverNumber, ReceiverType,
// ReceiverVersion, AntennaNumber, AntennaType, DeltaH, DeltaE, DeltaN (metres, '.' as the
// decimal point; none of them stored when there is no delta), Version ("3.04" or "2.11") and
// Names ("plain" or "standard").
struct TRinexSettings {
  TRinexHeader Header; // an empty Marker: each file's own name
  std::string Version = DefaultRinexVersion;
  TRinexNaming Naming = TRinexNaming::Plain;
};

// The batch options that differ from the defaults, in a line the window shows before Convert:
// "Captures into /data/out; up-to-date skipped; RINEX 2.11 with each, standard names."; the
// RINEX version and names only with RINEX, and only where they are not the defaults; empty for
// the defaults.
std::string BatchOptionsText(const TBatchSettings& Values, const TRinexSettings& Rinex);
// Reads them; never fails: a value that cannot be read, or that the header cannot hold
// (RinexFieldError, ParseAntennaDelta), is dropped and the default stands in its place.
TRinexSettings ReadRinexSettings(const std::string& IniFileName);
// Writes them and saves the file; throws EIniFileError when it cannot.
void WriteRinexSettings(const std::string& IniFileName, const TRinexSettings& Values);
