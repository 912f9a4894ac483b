/*
 * Packs paths into tagged, length-prefixed messages and unpacks them again. HandOverMessages cuts
 * a list into batches and has HandOverMessage build each one, so both must count sizes alike.
 * ReadHandOverMessage checks paths and total size by the same rules, so it accepts whatever the
 * builder makes.
 */
#include "uHandOverMessage.h"

#include <cstdint>

namespace {

constexpr std::string_view Tag = "TvHo";
constexpr std::size_t NumberSize = 4;

// Shifting keeps the byte order the same on any machine: 258 becomes 02 01 00 00. Only the low 32
// bits are written, which the message limit makes enough.
void PutNumber(std::string& To, std::size_t Number) {
  for (std::size_t I = 0; I < NumberSize; ++I)
    To += static_cast<char>((Number >> (8 * I)) & 0xFF);
}

// The number at the start of Bytes, which it then skips; nothing when Bytes is shorter.
std::optional<std::size_t> TakeNumber(std::string_view& Bytes) {
  if (Bytes.size() < NumberSize)
    return std::nullopt;
  std::size_t Number = 0;
  for (std::size_t I = 0; I < NumberSize; ++I)
    Number |= std::size_t{static_cast<unsigned char>(Bytes[I])} << (8 * I);
  Bytes.remove_prefix(NumberSize);
  return Number;
}

bool GoodPath(std::string_view Path) {
  return !Path.empty() && Path.front() == '/' && Path.find('\0') == std::string_view::npos;
}

std::size_t FramedSize(const std::string& Path) {
  return NumberSize + Path.size();
}

} // namespace

std::optional<std::string> HandOverMessage(const std::vector<std::string>& Paths) {
  std::size_t Size = Tag.size() + NumberSize;
  for (const std::string& Path : Paths) {
    if (!GoodPath(Path))
      return std::nullopt;
    Size += FramedSize(Path);
  }
  if (Paths.empty() || Size > HandOverMessageLimit)
    return std::nullopt;
  std::string Message(Tag);
  Message.reserve(Size);
  PutNumber(Message, Paths.size());
  for (const std::string& Path : Paths) {
    PutNumber(Message, Path.size());
    Message += Path;
  }
  return Message;
}

std::vector<std::string> HandOverMessages(const std::vector<std::string>& Paths,
                                          std::vector<std::string>& Left) {
  std::vector<std::string> Messages;
  std::vector<std::string> Pending;
  std::size_t Size = 0;
  const auto Flush = [&] {
    if (const std::optional<std::string> Message = HandOverMessage(Pending))
      Messages.push_back(*Message);
    Pending.clear();
    Size = Tag.size() + NumberSize;
  };
  // Pending is still empty, so no message results; this only sets Size to the 8 bytes of tag and
  // count.
  Flush();
  for (const std::string& Path : Paths) {
    // Alone in a message a path needs 12 bytes besides its own, so 1048564 bytes is the longest
    // that fits. Any path passing here fits after a single Flush.
    if (!GoodPath(Path) || Tag.size() + 2 * NumberSize + Path.size() > HandOverMessageLimit) {
      Left.push_back(Path);
      continue;
    }
    if (Size + FramedSize(Path) > HandOverMessageLimit)
      Flush();
    Pending.push_back(Path);
    Size += FramedSize(Path);
  }
  Flush();
  return Messages;
}

std::optional<std::vector<std::string>> ReadHandOverMessage(std::string_view Bytes) {
  if (Bytes.size() > HandOverMessageLimit || Bytes.substr(0, Tag.size()) != Tag)
    return std::nullopt;
  Bytes.remove_prefix(Tag.size());
  const std::optional<std::size_t> Count = TakeNumber(Bytes);
  // Each path takes at least its length and one byte.
  if (!Count || *Count == 0 || *Count > Bytes.size() / (NumberSize + 1))
    return std::nullopt;
  std::vector<std::string> Paths;
  // Count is already bounded by the bytes received, so a false count cannot reserve much.
  Paths.reserve(*Count);
  for (std::size_t I = 0; I < *Count; ++I) {
    const std::optional<std::size_t> Size = TakeNumber(Bytes);
    // The size is compared first because substr would silently shorten a path that was cut off.
    if (!Size || *Size > Bytes.size() || !GoodPath(Bytes.substr(0, *Size)))
      return std::nullopt;
    Paths.emplace_back(Bytes.substr(0, *Size));
    Bytes.remove_prefix(*Size);
  }
  if (!Bytes.empty())
    return std::nullopt;
  return Paths;
}
