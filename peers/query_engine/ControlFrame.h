#pragma once

#include <QByteArray>
#include <QString>

// The control connection to the source engine. Every message, both ways, is one frame
// (big-endian):
//
//   uint16 frameLength   bytes that follow this field: always 4 + n
//   uint32 xmlLength     n
//   n bytes              one XML document
//
// so a frame is at most 65 537 bytes and a document at most 65 531.
namespace ControlFrame {

constexpr int maxXmlLength = 0xFFFF - 4;

// The frame around xmlText; a null QByteArray when the text is too long for a frame.
QByteArray encode(const QByteArray &xmlText);

// Request documents, written compactly with single-quoted attributes, e.g.
// <source-request><file filename='stream.txt' queryPlanId='3' receiverOperatorId='12'/></source-request>
QByteArray fileSourceRequest(const QString &fileName, int queryPlanId, int receiverOperatorId);
QByteArray urlSourceRequest(const QString &address, int queryPlanId, int receiverOperatorId);
QByteArray beginStreaming();
QByteArray exitRequest();
QByteArray deleteQueryPlan(int queryPlanId);

// The tag of the document element of a reply ("ready", "fail"), or empty text when the
// text is not a well-formed XML document.
QString documentElementName(const QByteArray &xmlText);

} // namespace ControlFrame

// Takes reply frames off the control connection, checking every length.
class ControlFrameReader
{
public:
    enum class Status { Frame, Incomplete, Bad };

    void append(const QByteArray &bytes);
    // Frame: *xmlText holds the next document. Bad is final.
    Status next(QByteArray *xmlText);
    QString errorString() const { return error; }

private:
    QByteArray buffer;
    bool bad = false;
    QString error;
};
