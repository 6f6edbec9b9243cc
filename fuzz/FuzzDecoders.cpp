// One fuzz target for everything that reads bytes from outside the process:
// the frame reader, the message decoder, the data packet, change log, apply
// result and parameter decoders, and the client dataset opening a packet. The first byte of an
// input chooses the reader; the rest is what it reads. A reader may refuse its input with
// folio::Error; anything else (a crash, a sanitizer report, a leak, a
// message that decodes but does not survive encoding again) is a fault.
#include "fuzz/FuzzInput.h"
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/variant/Error.h"

#include <cstdint>
#include <cstdlib>

using namespace folio;

namespace {

// A message that decodes encodes to bytes that decode to the same message.
void checkMessage(const QByteArray& bytes) {
    const com::Message message = com::Message::decode(bytes);
    const com::Message again = com::Message::decode(message.encode());
    if (again.kind != message.kind || again.object != message.object ||
        again.flags != message.flags || again.dispid != message.dispid ||
        again.args != message.args || again.value != message.value || again.text != message.text ||
        again.code != message.code || again.names != message.names ||
        again.dispids != message.dispids || again.refs != message.refs) {
        std::abort();
    }
}

// The bytes cut in pieces whose sizes the input gives, as a link delivers
// them, and every whole message decoded.
void readFrames(const QByteArray& bytes) {
    com::FrameReader reader(1024 * 1024);
    qsizetype at = 0;
    QByteArray message;
    while (at < bytes.size()) {
        const qsizetype piece = 1 + (quint8(bytes[at]) % 64);
        reader.append(bytes.mid(at + 1, piece));
        at += 1 + piece;
        while (reader.next(message)) {
            try {
                checkMessage(message);
            } catch (const Error&) {
            }
        }
        if (reader.failed()) {
            return;
        }
    }
}

// A client dataset takes no packet the decoder refuses (it may refuse more:
// a value of another type than its field's), and one it takes holds the
// decoder's number of records, each of which can be visited and read.
void openInDataSet(const QByteArray& bytes) {
    qsizetype records = -1;
    try {
        records = data::DataPacket::decode(bytes).rows.size();
    } catch (const Error&) {
    }
    clientdataset::ClientDataSet dataSet(QStringLiteral("cdsFuzz"));
    try {
        dataSet.setData(bytes);
    } catch (const Error&) {
        return;
    }
    if (records != dataSet.recordCount()) {
        std::abort();
    }
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        for (int i = 0; i < dataSet.fieldCount(); ++i) {
            (void)dataSet.field(i)->value();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        switch (fuzz::Reader(data[0] % fuzz::ReaderCount)) {
        case fuzz::Reader::Frames:
            readFrames(bytes);
            break;
        case fuzz::Reader::Message:
            checkMessage(bytes);
            break;
        case fuzz::Reader::DataPacket: {
            const data::DataPacket packet = data::DataPacket::decode(bytes);
            if (!(data::DataPacket::decode(packet.encode()) == packet)) {
                std::abort();
            }
            break;
        }
        case fuzz::Reader::Delta: {
            const data::Delta delta = data::Delta::decode(bytes);
            if (!(data::Delta::decode(delta.encode()) == delta)) {
                std::abort();
            }
            break;
        }
        case fuzz::Reader::ApplyResult:
            data::ApplyResult::decode(bytes);
            break;
        case fuzz::Reader::Params:
            data::unpackParams(Variant::fromCbor(bytes));
            break;
        case fuzz::Reader::ClientDataSet:
            openInDataSet(bytes);
            break;
        }
    } catch (const Error&) {
        // Refused as a whole: what a damaged input must get.
    }
    return 0;
}
