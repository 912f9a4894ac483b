#pragma once
// The program's standard streams as the programs use them: whether one is a terminal, a text
// written in one piece, standard error written without a buffer, and standard output closed at
// the end.

#include <streambuf>
#include <string>
#include <system_error>

enum class TStdStream { Input, Output, Error };

// True when the stream is a terminal.
bool IsTerminal(TStdStream Stream);

// Closes the stream, so that an error the system reports only then (a network file system's
// deferred write) is seen. False with Error set when the system reports one; a stream that was
// closed from the start counts as closed.
bool CloseStdStream(TStdStream Stream, std::error_code& Error);

// Writes Text to the stream in one piece, for what a program says before it ends. A Windows
// window program has no standard streams when started from Explorer; it then writes to the
// console of the program that started it, if there is one. False when the text could not be
// written anywhere, or only to a console that has no window, which nobody sees.
bool WriteStdText(TStdStream Stream, const std::string& Text);

// A stream buffer that hands every write straight to a standard stream, without buffering, so
// that each line written in one piece reaches it in one write call. The text is UTF-8; on a
// Windows console it is shown as the UTF-16 text it stands for (a character cut between two
// writes waits for its rest), everywhere else its bytes are written as they are.
class TStdStreamBuf : public std::streambuf {
public:
  explicit TStdStreamBuf(TStdStream Stream) : Stream_(Stream) {}

  // Why the last write that failed did, for the error text; empty while none did.
  const std::error_code& Error() const { return Error_; }

protected:
  int_type overflow(int_type Ch) override;
  std::streamsize xsputn(const char* S, std::streamsize Count) override;

private:
  TStdStream Stream_;
  std::error_code Error_;
  std::string Pending_; // the start of a character whose rest has not come yet (a console only)
};
