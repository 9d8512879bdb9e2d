#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QEventLoop;
class QIODevice;
class QNetworkReply;

// A blocking HTTP client for one request: blockingGet() issues a GET and waits for it in a
// nested event loop, so the thread keeps handling its other events (control frames, new
// connections) meanwhile. Redirects are followed (never from https down to http). A response
// counts as success only with a final status of 200 to 299; a transfer that makes no progress
// for the stall timeout is aborted and fails.
class SyncHttp : public QObject
{
    Q_OBJECT

public:
    explicit SyncHttp(QObject *parent = nullptr);
    ~SyncHttp() override;

    // Fetches url and writes the body of a successful response to 'to' (already open for
    // writing) as it arrives. Returns true when the request finished with a 2xx status and the
    // whole body was written. Only http and https addresses are fetched. Does not return before
    // the request has ended.
    bool blockingGet(const QUrl &url, QIODevice *to);

    // How long a transfer may go without any progress before it is aborted.
    void setStallTimeout(int milliseconds);

    // After blockingGet: the final HTTP status (0 when none arrived) and, on failure, why.
    int statusCode() const { return httpStatus; }
    QString errorText() const { return failure; }

protected slots:
    // Ends the wait when the awaited request has finished; other requests are ignored.
    virtual void finished(QNetworkReply *reply);

private slots:
    void writeArrivedData();
    void abortStalledTransfer();

private:
    void takeBody(QNetworkReply *reply);

    QNetworkAccessManager manager;
    QNetworkReply *request = nullptr;   // the request being waited for
    bool requestSucceeded = false;
    QEventLoop *eventLoop;
    QIODevice *destination = nullptr;
    QTimer stallTimer;
    bool stalled = false;
    bool writeFailed = false;
    int httpStatus = 0;
    QString failure;
};
