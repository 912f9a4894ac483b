#pragma once
// The RINEX files convbin wrote, read back before the program calls them written. convbin does
// not report a failed write: on a full disk it ends with status 0 and leaves an observation file
// cut inside an epoch and a navigation file cut at a block's end. So each file is read from front
// to back, its header to END OF HEADER and then record by record, each record's lines counted
// as its first line announces them, and the file must end with a line end after a whole record.
// RINEX 2.x and 3.x are read, the versions convbin writes.

#include <cstdint>
#include <string>

// What a RINEX file holds, read from front to back.
struct TRinexFileCheck {
  // From the first line, "RINEX VERSION / TYPE" (columns 1-9, trimmed): "3.04", "2.11"; empty
  // when the file has no such line.
  std::string Version;
  // The whole records: observation epochs (event records not counted) or navigation records.
  std::int64_t Records = 0;
  // The header ends with END OF HEADER, every record is whole and the file ends with a line end.
  bool Whole = false;
  // When not whole: why, in plain words for a user: "it ends inside epoch 68", "it has no END OF
  // HEADER line", "it ends inside navigation record 5".
  std::string Problem;
};

// The check of the observation file Path. When the file cannot be read, Error says so ("Cannot
// read '<Path>': <reason>"), Whole is false and Problem gives the reason too; otherwise Error is
// empty.
TRinexFileCheck CheckRinexObservation(const std::string& Path, std::string& Error);

// The check of the navigation file Path, with Error as above.
TRinexFileCheck CheckRinexNavigation(const std::string& Path, std::string& Error);

// The RINEX version of the file Path, read from its first line alone: "3.04", "2.11"; empty when
// that line is not "RINEX VERSION / TYPE" or the file cannot be read.
std::string RinexFileVersion(const std::string& Path);
