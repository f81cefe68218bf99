/*
 * Wraps one libcurl easy transfer per get() call. Each transfer is set up to fail on HTTP errors
 * and on stalls. The bytes reach the caller's sink, and the progress reaches its progress
 * function, through a Transfer record. Flags in that record tell get() whether a cancellation or a
 * refusing sink ended the transfer, so each gets its own message. fetch() is get() with a sink
 * that collects a size-limited body.
 */
#include "core/upgrade/UpgradeClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // call_once lets clients built on several threads run libcurl's global setup exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    const UpgradeClient::Sink *sink = nullptr;
    const UpgradeClient::Progress *progress = nullptr;
    const std::atomic_bool *cancel = nullptr;
    bool stoppedBySink = false;
    bool cancelled = false;
};

// Returning fewer bytes than given, here 0, makes libcurl end the transfer with CURLE_WRITE_ERROR.
// The two flags record which reason it was.
size_t receive(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t length = size * count;
    if (transfer->cancel && transfer->cancel->load()) {
        transfer->cancelled = true;
        return 0;
    }
    if (!(*transfer->sink)(data, qsizetype(length))) {
        transfer->stoppedBySink = true;
        return 0;
    }
    return length;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, so a cancellation is
// noticed even while no data arrives. An empty Progress function is not called.
int onProgress(void *userData, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(userData);
    if (transfer->cancel && transfer->cancel->load())
        return 1;
    if (*transfer->progress)
        (*transfer->progress)(qint64(total), qint64(done));
    return 0;
}

} // namespace

UpgradeClient::UpgradeClient(int timeoutSeconds)
    : m_timeoutSeconds(timeoutSeconds)
{
    initCurlOnce();
}

QString UpgradeClient::get(const QString &url, const Sink &sink, const Progress &progress,
                           const std::atomic_bool *cancel)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("网络组件无法启动");
    Transfer transfer{&sink, &progress, cancel};
    const QByteArray address = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters because this runs on worker
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(m_timeoutSeconds));
    // Stalled: less than one byte a second for the whole timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(m_timeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves the progress callback off by default. Turning it on also lets the cancel
    // check run while the transfer is waiting.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return {};
    if (result == CURLE_ABORTED_BY_CALLBACK || (result == CURLE_WRITE_ERROR && transfer.cancelled))
        return QStringLiteral("已取消");
    if (result == CURLE_WRITE_ERROR && transfer.stoppedBySink)
        return QStringLiteral("收到的数据超出了预期");
    // libcurl's own error buffer is more specific when it is filled; otherwise the generic text
    // for the result code is used.
    const QString detail = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
    return QStringLiteral("下载失败（%1）").arg(detail);
}

QString UpgradeClient::fetch(const QString &url, qint64 maxBytes, QByteArray *body, const std::atomic_bool *cancel)
{
    body->clear();
    return get(
        url,
        [&](const char *data, qsizetype size) {
            // The limit is checked before appending, so the body never grows past maxBytes. A
            // larger file ends as a write error with the too-much-data message.
            if (body->size() + size > maxBytes)
                return false;
            body->append(data, size);
            return true;
        },
        {}, cancel);
}
