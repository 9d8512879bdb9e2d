#pragma once

#include <QByteArray>
#include <QString>

// Control frame, in both directions, all integers big-endian:
//   quint16 frameLength   bytes after this field, always 4 + n
//   quint32 xmlLength     n
//   n bytes xmlText       one XML document
// A frame is at most 2 + 65535 bytes, so xmlText is at most 65531 bytes.
//
// The reader collects the bytes of a connection and hands out complete frames. It keeps only
// the bytes not yet taken, never reads outside a frame and never trusts xmlLength beyond the
// frame that carries it.
class ControlFrameReader
{
public:
    enum class Status {
        Incomplete, // no complete frame yet: wait for more bytes
        Frame,      // xmlText holds the text of one frame
        Bad,        // one frame was skipped; problem says why
    };
    struct Result
    {
        Status status = Status::Incomplete;
        QByteArray xmlText;
        QString problem;
    };

    static constexpr int maxXmlLength = 65535 - 4;

    void append(const QByteArray &bytes);
    // Takes the next complete frame, if there is one. Call until Incomplete comes back.
    Result takeFrame();

    // The frameLength of the frame being read; 0 while no frame has been started.
    quint16 blockSize() const { return haveLength ? frameLength : 0; }
    int bufferedBytes() const { return buffer.size() - readPos; }

private:
    QByteArray buffer;
    int readPos = 0;
    bool haveLength = false;
    quint16 frameLength = 0;
};

// Frames a document text; empty when the text is too long for one frame.
QByteArray encodeControlFrame(const QByteArray &xmlText);
