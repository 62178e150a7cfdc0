/*
 * Finds the reply trailer by its fixed place at the payload's end, accepting it only if the length
 * and the UUID's shape both fit.
 */
#include "ruvex/messages/PayloadReaders.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ruvex::messages {

namespace {

// 8-4-4-4-12 lower-case hexadecimal digits.
bool looksLikeUuidText(const unsigned char* text) {
  for (std::size_t i = 0; i < uuidTextSize; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const unsigned char c = text[i];
    if (dash ? c != '-' : !(std::isdigit(c) || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<ReplyTrailer> findReplyTrailer(const Bytes& payload) {
  if (payload.size() < replyTrailerSize) return std::nullopt;
  // The 52 bytes hold the node id at 0, the text length at 8 and the text at 16; a 60-byte payload
  // has its trailer at offset 8.
  const unsigned char* trailer = payload.data() + payload.size() - replyTrailerSize;
  std::uint64_t length = 0;
  std::memcpy(&length, trailer + 8, sizeof length);
  if (length != uuidTextSize || !looksLikeUuidText(trailer + 16)) return std::nullopt;
  ReplyTrailer result;
  std::memcpy(&result.replyNode, trailer, sizeof result.replyNode);
  result.uuid.assign(reinterpret_cast<const char*>(trailer + 16), uuidTextSize);
  return result;
}

}  // namespace ruvex::messages
