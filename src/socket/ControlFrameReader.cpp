/*
 * Splits a connection's bytes into control frames in two stages: the two-byte length is read once
 * and remembered, and the frame is taken only once all its bytes are buffered.
 */
#include "ControlFrameReader.h"

#include <QtEndian>

void ControlFrameReader::append(const QByteArray &bytes)
{
    // Drop what has been taken before the buffer grows again.
    if (readPos > 0 && readPos >= buffer.size() / 2) {
        buffer.remove(0, readPos);
        readPos = 0;
    }
    buffer.append(bytes);
}

ControlFrameReader::Result ControlFrameReader::takeFrame()
{
    Result result;
    if (!haveLength) {
        if (bufferedBytes() < 2)
            return result;
        frameLength = qFromBigEndian<quint16>(buffer.constData() + readPos);
        readPos += 2;
        haveLength = true;
    }
    // With frameLength 10 and 6 bytes buffered, the length stays consumed and the next call waits
    // here again.
    if (bufferedBytes() < frameLength)
        return result;

    const char *frame = buffer.constData() + readPos;
    // The frame is consumed before it is checked, so a bad frame is skipped and reading goes on
    // with the next one.
    readPos += frameLength;
    haveLength = false;

    if (frameLength < 4) {
        result.status = Status::Bad;
        result.problem = QStringLiteral("frame of %1 bytes has no room for its xmlLength").arg(frameLength);
        return result;
    }
    const quint32 xmlLength = qFromBigEndian<quint32>(frame);
    // The check above keeps this subtraction from going below zero.
    if (xmlLength != quint32(frameLength) - 4) {
        result.status = Status::Bad;
        result.problem = QStringLiteral("xmlLength %1 does not match frameLength %2")
                             .arg(xmlLength)
                             .arg(frameLength);
        return result;
    }
    result.status = Status::Frame;
    result.xmlText = QByteArray(frame + 4, int(xmlLength));
    return result;
}

QByteArray encodeControlFrame(const QByteArray &xmlText)
{
    // Beyond 65531 bytes, 4 + n no longer fits the 16-bit length field.
    if (xmlText.size() > ControlFrameReader::maxXmlLength)
        return QByteArray();
    QByteArray frame(6, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(xmlText.size() + 4), frame.data());
    qToBigEndian<quint32>(quint32(xmlText.size()), frame.data() + 2);
    frame.append(xmlText);
    return frame;
}
