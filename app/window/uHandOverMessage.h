#pragma once
// The message by which a later start of the window program hands its files to the running
// window on Linux (over the user's local socket, uLocalSocket): the tag "TvHo", the number of
// paths as 4 bytes (least significant first), then each path as its length in 4 such bytes and
// its bytes. Paths are any bytes but NUL, as Linux names are; each is a full path, made so by
// the sender against the folder it was started in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most bytes one message may have; more paths go in several messages.
constexpr std::size_t HandOverMessageLimit = std::size_t{1} << 20;

// The message for Paths; nothing when a path cannot go in a message (empty, not full, with a
// NUL) or the message would be longer than HandOverMessageLimit.
std::optional<std::string> HandOverMessage(const std::vector<std::string>& Paths);
// Paths cut into the fewest messages in their order, each within the limit. A path that fits in
// none is left out: Left gets it, for the sender to open itself.
std::vector<std::string> HandOverMessages(const std::vector<std::string>& Paths,
                                          std::vector<std::string>& Left);
// The paths of Bytes, one whole message; nothing when it is not one: another tag, cut short,
// bytes after the last path, longer than the limit, no path, or a path that is empty, not full
// or holds a NUL.
std::optional<std::vector<std::string>> ReadHandOverMessage(std::string_view Bytes);
