#include "SyncHttp.h"

#include "common/EngineSettings.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>

SyncHttp::SyncHttp(QObject *parent)
    : QObject(parent)
    , eventLoop(new QEventLoop)
{
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(EngineSettings::downloadStallMs);
    connect(&stallTimer, &QTimer::timeout, this, &SyncHttp::abortStalledTransfer);
}

SyncHttp::~SyncHttp()
{
    delete eventLoop;
}

void SyncHttp::setStallTimeout(int milliseconds)
{
    stallTimer.setInterval(milliseconds);
}

bool SyncHttp::blockingGet(const QUrl &url, QIODevice *to)
{
    requestSucceeded = false;
    httpStatus = 0;
    failure.clear();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failure = QStringLiteral("not an http or https address");
        return false;
    }

    destination = to;
    stalled = false;
    writeFailed = false;
    connect(&manager, &QNetworkAccessManager::finished, this, &SyncHttp::finished, Qt::UniqueConnection);

    QNetworkRequest get(url);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The feed file is stored as the server has it (a .gz stays compressed).
    get.setRawHeader("Accept-Encoding", "identity");
    request = manager.get(get);
    connect(request, &QNetworkReply::readyRead, this, &SyncHttp::writeArrivedData);
    // Any sign of life restarts the stall bound.
    connect(request, &QNetworkReply::downloadProgress, &stallTimer, qOverload<>(&QTimer::start));
    connect(request, &QNetworkReply::metaDataChanged, &stallTimer, qOverload<>(&QTimer::start));
    connect(request, &QNetworkReply::redirected, &stallTimer, qOverload<>(&QTimer::start));
    stallTimer.start();

    // The reply reports its end through the manager's queued signals, never inside get().
    eventLoop->exec(QEventLoop::AllEvents);
    if (request) {
        // The loop was ended from outside (the application is quitting): give the request up.
        QNetworkReply *unfinished = request;
        request = nullptr;
        stallTimer.stop();
        unfinished->abort();
        failure = QStringLiteral("the wait was ended before the response");
        requestSucceeded = false;
    }
    return requestSucceeded;
}

void SyncHttp::writeArrivedData()
{
    if (request && sender() == request)
        takeBody(request);
}

void SyncHttp::takeBody(QNetworkReply *reply)
{
    stallTimer.start();
    const QByteArray data = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only the body of a successful response is kept; an error page is not a feed.
    if (status < 200 || status > 299 || writeFailed)
        return;
    if (destination->write(data) != data.size()) {
        writeFailed = true;
        failure = QStringLiteral("cannot write the response: ") + destination->errorString();
        reply->abort();
    }
}

void SyncHttp::abortStalledTransfer()
{
    if (!request)
        return;
    stalled = true;
    request->abort();
}

void SyncHttp::finished(QNetworkReply *reply)
{
    if (reply != request)
        return;
    if (reply->bytesAvailable() > 0)
        takeBody(reply);
    stallTimer.stop();
    httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (stalled) {
        failure = QStringLiteral("no progress for %1 ms").arg(stallTimer.interval());
    } else if (failure.isEmpty()) { // else a write failure already says why
        if (reply->error() != QNetworkReply::NoError)
            failure = httpStatus ? QStringLiteral("HTTP status %1").arg(httpStatus) : reply->errorString();
        else if (httpStatus < 200 || httpStatus > 299)
            failure = QStringLiteral("HTTP status %1").arg(httpStatus);
    }
    requestSucceeded = failure.isEmpty();
    request = nullptr;
    reply->deleteLater();
    eventLoop->exit(0);
}
