/*
 * Holds the window's wording in one place: titles, captions, messages, column headings and the
 * file dialogs' filters. Most are constant literals; the two captions that depend on a build or
 * version text are put together by functions on each call.
 */
#include "uTexts.h"

#include "Version.h"
#include "uUtility.h"

// A const at namespace scope is visible in its own source file only, unless an extern declaration
// comes first, so a new text needs one in the header.
const char* const FormTitle = "Tovrast";
const char* const Label1Caption = "Filename";
const char* const OpenCaption = "1. Select Input";
// The two literals join into one string; the blank after "The" keeps the words apart.
const char* const Label2Caption =
    "Converts file to 'streamed data capture' file in same folder with extension '.cap'. The "
    "output file is suitable for use with the Trimble 'Convert to RINEX' tool.";
const char* const ConvertCaption = "2. Convert";
const char* const CopyCaption = "Copy";
const char* const HeaderViewName = "File header";
const char* const StatusName = "Status";
const char* const QueueName = "Files to convert";

// Every file is "*.*" to Windows, "*" elsewhere.
const std::array<TFileFilter, 2> OpenDialogFilters = {
    {{"HCN Files (*.hcn)", "*.hcn"},
     {OnWindows ? "All Files (*.*)" : "All Files (*)", OnWindows ? "*.*" : "*"}}};
// Bare extension, without the dot or star; it must stay in step with the first filter's pattern.
const char* const OpenDialogExtension = "hcn";

std::string FormCaption() {
  // The name is spelled out again here, so a change to FormTitle does not reach this caption.
  return "Tovrast (" + GetBuildText() + ")";
}

const char* const OpenFileError = "Unknown error while opening the file.";
const char* const DropError = "Unknown error while opening the dropped file.";
const char* const HeaderError = "Unknown error while reading the header.";
const char* const UnknownError = "Unknown error";

const char* const StopAfterCurrentCaption = "Stop after this file";
const char* const RemoveRowsCaption = "Remove";
const char* const SaveListCaption = "Save list...";
const char* const OpenFolderCaption = "Open folder";
const char* const CapturesBesideCaption = "Captures beside each file";
const char* const CapturesIntoCaption = "Captures into a folder...";
const char* const SkipUpToDateCaption = "Skip captures already up to date";
const char* const NotConvertedText = "Not converted: the batch was stopped before this file.";
const char* const ClosingAfterCurrentText = "The window closes once this file is converted.";
const char* const QueueNameHeading = "File";
const char* const QueueSizeHeading = "Size";
const char* const QueueStateHeading = "State";
const char* const QueueStreamHeading = "Stream";
const char* const CheckStreamCaption = "Check stream";
const char* const WriteRinexCaption = "Write RINEX";
const char* const RinexOptionCaption = "Write RINEX with each capture";
const char* const RinexHeaderCaption = "RINEX header...";
const char* const RinexHeaderTitle = "RINEX header";
const char* const StandardNamesCaption = "Standard RINEX names";
std::string RinexVersionCaption(const std::string& Version) {
  // "2.11" gives "RINEX 2.11"; the version is not checked here.
  return "RINEX " + Version;
}
const char* const StopAfterCurrentText = "The batch stops once the file being converted is done.";
// The extension matches the first of the filters below.
const char* const QueueListName = "tovrast-list.csv";
const std::array<TFileFilter, 2> SaveListFilters = {
    {{"CSV Files (*.csv)", "*.csv"},
     {OnWindows ? "All Files (*.*)" : "All Files (*)", OnWindows ? "*.*" : "*"}}};
