#pragma once
// The words the window shows, the same in both toolkits: captions, names for screen readers, the
// open dialog's filters, and the texts of the window's own errors.

#include <array>
#include <string>

// The caption before FormShow sets the build's, and the title of the message boxes.
extern const char* const FormTitle;
extern const char* const Label1Caption;
extern const char* const OpenCaption;
extern const char* const Label2Caption;
extern const char* const ConvertCaption;
// The context menu entry of the status line and the batch list.
extern const char* const CopyCaption;
// Names for screen readers where a control has no caption.
extern const char* const HeaderViewName;
extern const char* const StatusName;
extern const char* const QueueName;

// The open dialog's filters, the HCN entry first and selected, and its default extension. On
// Windows "All Files" is "*.*", as the system writes it; elsewhere "*", since many files have no
// dot in their name there.
struct TFileFilter {
  const char* Name;
  const char* Pattern;
};
extern const std::array<TFileFilter, 2> OpenDialogFilters;
extern const char* const OpenDialogExtension;

// The window's caption once shown: the program's name and the build.
std::string FormCaption();

// What the window says when something it did not foresee went wrong.
extern const char* const OpenFileError;
extern const char* const DropError;
extern const char* const HeaderError;
extern const char* const UnknownError;

// The batch list's own texts: its context menu, a file a stopped batch did not reach, the stop
// asked for, and the name proposed for the saved list.
extern const char* const StopAfterCurrentCaption;
extern const char* const RemoveRowsCaption;
extern const char* const SaveListCaption;
extern const char* const OpenFolderCaption;
extern const char* const CapturesBesideCaption;
extern const char* const CapturesIntoCaption;
extern const char* const SkipUpToDateCaption;
extern const char* const NotConvertedText;
extern const char* const ClosingAfterCurrentText;
// The headings of the batch list's columns; the names' heading is the folder they are in, or
// QueueNameHeading when they share none.
extern const char* const QueueNameHeading;
extern const char* const QueueSizeHeading;
extern const char* const QueueStateHeading;
extern const char* const QueueStreamHeading;
// The stream check and RINEX: the status line's and the batch list's menu items.
extern const char* const CheckStreamCaption;
extern const char* const WriteRinexCaption;
extern const char* const RinexOptionCaption;
// The RINEX options of the batch list's menu, and the title of the header's dialog.
extern const char* const RinexHeaderCaption;
extern const char* const RinexHeaderTitle;
extern const char* const StandardNamesCaption;
// "RINEX 3.04".
std::string RinexVersionCaption(const std::string& Version);
extern const char* const StopAfterCurrentText;
extern const char* const QueueListName;
extern const std::array<TFileFilter, 2> SaveListFilters;
