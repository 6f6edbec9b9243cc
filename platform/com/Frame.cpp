#include "platform/com/Frame.h"

#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

#include <QtEndian>

namespace folio::com {

QByteArray frameOf(const QByteArray& message) {
    if (message.isEmpty() || quint64(message.size()) > MaxMessageSize) {
        throw Error(
            QStringLiteral("A message of %1 bytes does not fit in a frame").arg(message.size()));
    }
    QByteArray frame(FrameHeaderSize + message.size(), Qt::Uninitialized);
    qToBigEndian(quint32(message.size()), frame.data());
    std::copy(message.cbegin(), message.cend(), frame.begin() + FrameHeaderSize);
    return frame;
}

quint32 frameLength(const char* header) {
    return qFromBigEndian<quint32>(header);
}

FrameReader::FrameReader(quint32 maxMessageSize) : maxMessageSize_(maxMessageSize) {}

void FrameReader::append(const QByteArray& bytes) {
    if (failed()) {
        return;
    }
    // Drop what was read before keeping more, so the buffer holds one frame
    // and what follows it, not the history of the link.
    if (offset_ > 0) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

bool FrameReader::next(QByteArray& message) {
    if (failed() || pending() < FrameHeaderSize) {
        return false;
    }
    const quint32 length = frameLength(buffer_.constData() + offset_);
    if (length == 0 || length > maxMessageSize_) {
        failure_ = length == 0 ? QStringLiteral("an empty frame")
                               : QStringLiteral("a frame of %1 bytes, above the limit of %2")
                                     .arg(length)
                                     .arg(maxMessageSize_);
        buffer_.clear();
        offset_ = 0;
        return false;
    }
    if (pending() - FrameHeaderSize < qsizetype(length)) {
        return false;
    }
    message = buffer_.mid(offset_ + FrameHeaderSize, qsizetype(length));
    offset_ += FrameHeaderSize + qsizetype(length);
    if (offset_ == buffer_.size()) {
        // What was read may have carried a password (a login): overwritten,
        // not only let go, unless the bytes are shared with their giver's.
        if (buffer_.isDetached()) {
            wipe(buffer_);
        } else {
            buffer_.clear();
        }
        offset_ = 0;
    }
    return true;
}

} // namespace folio::com
