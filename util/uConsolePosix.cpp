// The standard streams over their descriptors 0, 1 and 2.

#include "uConsole.h"

#include <cerrno>

#include <unistd.h>

namespace {

int Descriptor(TStdStream Stream) {
  // In the order of TStdStream.
  static constexpr int Descriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  return Descriptors[static_cast<int>(Stream)];
}

} // namespace

bool IsTerminal(TStdStream Stream) {
  return isatty(Descriptor(Stream)) == 1;
}

bool CloseStdStream(TStdStream Stream, std::error_code& Error) {
  // Linux releases the descriptor even when close fails, so it is never closed twice; EINTR
  // means nothing was lost, EBADF that it was closed from the start (">&-").
  if (::close(Descriptor(Stream)) != 0 && errno != EINTR && errno != EBADF) {
    Error = std::error_code(errno, std::generic_category());
    return false;
  }
  return true;
}

bool WriteStdText(TStdStream Stream, const std::string& Text) {
  TStdStreamBuf Buffer(Stream);
  const auto Count = static_cast<std::streamsize>(Text.size());
  return Buffer.sputn(Text.data(), Count) == Count;
}

TStdStreamBuf::int_type TStdStreamBuf::overflow(int_type Ch) {
  if (traits_type::eq_int_type(Ch, traits_type::eof()))
    return traits_type::not_eof(Ch);
  const char C = traits_type::to_char_type(Ch);
  return xsputn(&C, 1) == 1 ? Ch : traits_type::eof();
}

std::streamsize TStdStreamBuf::xsputn(const char* S, std::streamsize Count) {
  const int Fd = Descriptor(Stream_);
  std::streamsize Done = 0;
  while (Done < Count) {
    const ssize_t N = ::write(Fd, S + Done, static_cast<std::size_t>(Count - Done));
    if (N < 0) {
      if (errno == EINTR)
        continue;
      Error_ = std::error_code(errno, std::generic_category());
      break;
    }
    if (N == 0)
      break;
    Done += N;
  }
  return Done;
}
