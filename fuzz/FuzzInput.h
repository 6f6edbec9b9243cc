#pragma once

// The first byte of a fuzz input: which reader takes the rest.
namespace folio::fuzz {

enum class Reader : unsigned char {
    Frames,
    Message,
    DataPacket,
    Delta,
    ApplyResult,
    Params,
    ClientDataSet, // a data packet opened in a client dataset
};
inline constexpr int ReaderCount = 7;

} // namespace folio::fuzz
