#pragma once

#include <QByteArray>
#include <QString>

namespace folio::com {

// A frame on a link: the length of the message in 4 bytes, most significant
// byte first, then the message, one CBOR data item. A length of 0 or above
// MaxMessageSize is refused: the link is closed rather than the memory taken.
// The largest messages a desk sends or gets are a name search that finds
// 10,000 books (1.2 MB) and the keys of a new book's 10,000 copies (0.4 MB);
// 8 MiB keeps more than four times that.
inline constexpr quint32 MaxMessageSize = 8 * 1024 * 1024;
inline constexpr int FrameHeaderSize = 4;

// The frame carrying message. Throws folio::Error when message is empty or
// longer than MaxMessageSize.
QByteArray frameOf(const QByteArray& message);
// The length that a frame's header announces.
quint32 frameLength(const char* header);

// Cuts the bytes that arrive on a link into messages. Bytes are kept only as
// they arrive; a long frame is never allocated ahead of its bytes.
class FrameReader {
public:
    explicit FrameReader(quint32 maxMessageSize = MaxMessageSize);

    void append(const QByteArray& bytes);
    // Takes the next whole message; false when none is complete yet, or when
    // the stream is bad (failed() tells), after which it gives nothing more.
    bool next(QByteArray& message);
    bool failed() const { return !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }
    // Bytes of a frame that has not arrived whole.
    qsizetype pending() const { return buffer_.size() - offset_; }

private:
    quint32 maxMessageSize_;
    QByteArray buffer_;
    qsizetype offset_ = 0;
    QString failure_;
};

} // namespace folio::com
