#pragma once

// The first byte of a fuzz input: which reader takes the rest.
namespace folio::fuzz {

enum class Reader : unsigned char { Frames, Message, DataPacket, Delta, ApplyResult, Params };
inline constexpr int ReaderCount = 6;

} // namespace folio::fuzz
