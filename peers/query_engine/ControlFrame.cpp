/*
 * Builds the XML requests for the control connection, wraps them in length-prefixed frames and
 * takes reply frames apart again. The request helpers produce XML text, which encode frames; on
 * the way back ControlFrameReader buffers raw bytes, next yields one document per call, and
 * documentElementName reduces a document to its root tag.
 */
#include "ControlFrame.h"

#include <QDomDocument>
#include <QtEndian>

namespace {

// An attribute value for a single-quoted attribute: markup characters and the white space
// that XML would fold into blanks are written as references.
QByteArray attributeValue(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    // Escaping works on single UTF-8 bytes; bytes of multi-byte characters are 0x80 or above and
    // pass unchanged. Example: O'Brien becomes O&apos;Brien.
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray sourceRequest(const QByteArray &element, const QByteArray &attribute, const QString &value,
                         int queryPlanId, int receiverOperatorId)
{
    return "<source-request><" + element + ' ' + attribute + "='" + attributeValue(value)
        + "' queryPlanId='" + QByteArray::number(queryPlanId)
        + "' receiverOperatorId='" + QByteArray::number(receiverOperatorId)
        + "'/></source-request>";
}

} // namespace

QByteArray ControlFrame::encode(const QByteArray &xmlText)
{
    // With maxXmlLength at 65531, 4 + n always fits the 16-bit length field.
    if (xmlText.size() > maxXmlLength)
        return QByteArray();
    // A 10-byte document gives a 16-byte frame: 00 0E, then 00 00 00 0A, then the 10 text bytes.
    QByteArray frame(6 + xmlText.size(), Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(4 + xmlText.size()), frame.data());
    qToBigEndian<quint32>(quint32(xmlText.size()), frame.data() + 2);
    memcpy(frame.data() + 6, xmlText.constData(), size_t(xmlText.size()));
    return frame;
}

QByteArray ControlFrame::fileSourceRequest(const QString &fileName, int queryPlanId, int receiverOperatorId)
{
    return sourceRequest("file", "filename", fileName, queryPlanId, receiverOperatorId);
}

QByteArray ControlFrame::urlSourceRequest(const QString &address, int queryPlanId, int receiverOperatorId)
{
    return sourceRequest("url", "address", address, queryPlanId, receiverOperatorId);
}

QByteArray ControlFrame::beginStreaming()
{
    return "<begin-streaming/>";
}

QByteArray ControlFrame::exitRequest()
{
    return "<exit/>";
}

QByteArray ControlFrame::deleteQueryPlan(int queryPlanId)
{
    return "<delete queryPlanId='" + QByteArray::number(queryPlanId) + "'/>";
}

QString ControlFrame::documentElementName(const QByteArray &xmlText)
{
    QDomDocument document;
    if (!document.setContent(xmlText))
        return QString();
    return document.documentElement().tagName();
}

void ControlFrameReader::append(const QByteArray &bytes)
{
    // Once the reader is bad its buffer stops growing, as next never reads it again.
    if (!bad)
        buffer.append(bytes);
}

ControlFrameReader::Status ControlFrameReader::next(QByteArray *xmlText)
{
    if (bad)
        return Status::Bad;
    if (buffer.size() < 2)
        return Status::Incomplete;
    const quint16 frameLength = qFromBigEndian<quint16>(buffer.constData());
    // A length under 4 cannot hold the text-length field; the reader stays bad, since the stream
    // can no longer be split into frames.
    if (frameLength < 4) {
        bad = true;
        error = QStringLiteral("control frame length %1 is shorter than its 4-byte text length").arg(frameLength);
        return Status::Bad;
    }
    // The whole frame must be buffered before the inner length is checked, so a frame split across
    // reads simply waits.
    if (buffer.size() < 2 + int(frameLength))
        return Status::Incomplete;
    const quint32 xmlLength = qFromBigEndian<quint32>(buffer.constData() + 2);
    if (xmlLength != quint32(frameLength) - 4) {
        bad = true;
        error = QStringLiteral("control frame of %1 bytes announces a text of %2 bytes")
                    .arg(frameLength).arg(xmlLength);
        return Status::Bad;
    }
    *xmlText = buffer.mid(6, int(xmlLength));
    // Only this frame's bytes are removed, so a following frame already buffered comes out on the
    // next call.
    buffer.remove(0, 2 + frameLength);
    return Status::Frame;
}
