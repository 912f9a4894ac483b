// Many files in one run.

#include "Batch.h"

#include <algorithm>
#include <system_error>

#include "Conversion.h"
#include "uFiles.h"

bool IsHcnName(const std::string& Name) {
  // A name that is only the extension (".hcn", a hidden file) counts too.
  if (Name.size() < 4)
    return false;
  const std::string Ext = Name.substr(Name.size() - 4);
  return Ext[0] == '.' && (Ext[1] | 0x20) == 'h' && (Ext[2] | 0x20) == 'c' &&
         (Ext[3] | 0x20) == 'n';
}

namespace {

// A byte as a number, its ASCII capital folded to the small letter. Bytes compare unsigned, as
// std::string's own order does, so that the bytes of UTF-8 characters come after ASCII whether
// char is signed or not.
unsigned char FoldAscii(char C) {
  const auto B = static_cast<unsigned char>(C);
  return B >= 'A' && B <= 'Z' ? static_cast<unsigned char>(B - 'A' + 'a') : B;
}

// Folder's text as the start of the paths of its entries: with PathDelim appended unless it
// already ends a folder part, so that "dir/" on Windows gives "dir/base.hcn" and "C:" (drive C's
// current folder) gives "C:base.hcn", not the root's "C:\base.hcn".
std::string FolderPrefix(const std::string& Folder) {
  if (Folder.empty() || FolderDelims.find(Folder.back()) != std::string_view::npos)
    return Folder;
  return Folder + PathDelim;
}

void ScanFolder(const std::string& Folder, bool Recursive, TFolderScan& Result) {
  std::vector<TFolderEntry> Entries;
  std::error_code Err;
  if (!ListFolder(Folder, Entries, Err)) {
    Result.Errors.push_back(ErrorPrefix + "Cannot read folder '" + Folder +
                            "': " + SysErrorText(Err));
    return;
  }
  std::sort(Entries.begin(), Entries.end(), [](const TFolderEntry& A, const TFolderEntry& B) {
    return NameOrderLess(A.Name, B.Name);
  });
  const std::string Prefix = FolderPrefix(Folder);
  std::vector<std::string> Subfolders;
  for (const TFolderEntry& Entry : Entries) {
    if (Entry.IsDirectory) {
      if (Recursive)
        Subfolders.push_back(Prefix + Entry.Name);
      continue;
    }
    if (!IsHcnName(Entry.Name))
      continue;
    if (Entry.IsLink) {
      // A link is taken for the file it leads to; one to a folder (or to nothing) is not a file.
      TFileInfo Info;
      std::error_code LinkErr;
      if (!FileStatPath(Prefix + Entry.Name, true, Info, LinkErr) || Info.IsDirectory)
        continue;
    }
    Result.Files.push_back(Prefix + Entry.Name);
  }
  for (const std::string& Sub : Subfolders)
    ScanFolder(Sub, true, Result);
}

} // namespace

bool NameOrderLess(const std::string& A, const std::string& B) {
  const bool Less =
      std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                   [](char X, char Y) { return FoldAscii(X) < FoldAscii(Y); });
  if (Less)
    return true;
  const bool Greater =
      std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end(),
                                   [](char X, char Y) { return FoldAscii(X) < FoldAscii(Y); });
  return !Greater && A < B;
}

TFolderScan HcnFilesIn(const std::string& Folder, bool Recursive) {
  TFolderScan Result;
  ScanFolder(Folder, Recursive, Result);
  return Result;
}

const std::string* TWrittenCaptures::WrittenFrom(const std::string& Dest) const {
  TFileInfo Info;
  std::error_code Err;
  if (Written_.empty() || !FileStatPath(Dest, true, Info, Err))
    return nullptr;
  const auto It = Written_.find({Info.Device, Info.Inode});
  return It == Written_.end() ? nullptr : &It->second;
}

void TWrittenCaptures::Add(const std::string& Dest, const std::string& Source) {
  TFileInfo Info;
  std::error_code Err;
  if (FileStatPath(Dest, true, Info, Err))
    Written_[{Info.Device, Info.Inode}] = Source;
}

std::string TWrittenCaptures::RefusalText(const std::string& Source, const std::string& Dest,
                                          const std::string& Earlier) {
  return ErrorPrefix + "Cannot copy '" + Source + "' to '" + Dest +
         "': it was just written from '" + Earlier + "'";
}

bool CaptureUpToDate(const std::string& Source, const std::string& Dest) {
  TFileInfo In, Out;
  std::error_code Err;
  if (!FileStatPath(Source, true, In, Err) || !In.IsRegular)
    return false;
  if (!FileStatPath(Dest, false, Out, Err) || !Out.IsRegular || SameFile(In, Out))
    return false;
  const std::int64_t Time = CaptureFileTime(In.LastWriteSeconds);
  const std::int64_t Payload = In.Size > HeaderSize ? In.Size - HeaderSize : 0;
  return Time != -1 && Out.LastWriteSeconds == Time && Out.Size == Payload;
}

std::string BatchSummary(const TBatchCounts& Counts, const TFormatSettings& Settings) {
  const std::int64_t Total =
      Counts.Converted + Counts.Failed + Counts.UpToDate + Counts.NotConverted;
  std::string Text = FormatGroupedInt(Total, Settings) + (Total == 1 ? " file: " : " files: ") +
                     FormatGroupedInt(Counts.Converted, Settings) + " converted";
  if (Counts.Warnings > 0)
    Text += " (" + FormatGroupedInt(Counts.Warnings, Settings) + " with a warning)";
  Text += ", " + FormatGroupedInt(Counts.Failed, Settings) + " failed";
  if (Counts.UpToDate > 0)
    Text += ", " + FormatGroupedInt(Counts.UpToDate, Settings) + " up to date";
  if (Counts.NotConverted > 0)
    Text += ", " + FormatGroupedInt(Counts.NotConverted, Settings) + " not converted";
  if (Counts.RinexWritten + Counts.RinexUpToDate + Counts.RinexNotWritten > 0) {
    Text += "; RINEX: " + FormatGroupedInt(Counts.RinexWritten, Settings) + " written, ";
    if (Counts.RinexUpToDate > 0)
      Text += FormatGroupedInt(Counts.RinexUpToDate, Settings) + " up to date, ";
    Text += FormatGroupedInt(Counts.RinexNotWritten, Settings) + " not written";
  }
  return Text;
}
