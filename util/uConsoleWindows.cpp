// The converter's standard streams on Windows. Skeleton: to be completed.

#include "uConsole.h"

#include <cstdio>

bool IsTerminal(TStdStream /*Stream*/) {
  return false;
}

bool CloseStdStream(TStdStream /*Stream*/, std::error_code& Error) {
  Error.clear();
  return true;
}

TStdStreamBuf::int_type TStdStreamBuf::overflow(int_type Ch) {
  if (traits_type::eq_int_type(Ch, traits_type::eof()))
    return traits_type::not_eof(Ch);
  const char C = traits_type::to_char_type(Ch);
  return xsputn(&C, 1) == 1 ? Ch : traits_type::eof();
}

std::streamsize TStdStreamBuf::xsputn(const char* S, std::streamsize Count) {
  FILE* F = Stream_ == TStdStream::Error ? stderr : stdout;
  return static_cast<std::streamsize>(std::fwrite(S, 1, static_cast<std::size_t>(Count), F));
}
