/*
 * Runs one libcurl request per call, either gathering the answer into a string or passing it on
 * chunk by chunk. Both public functions take a configured handle from make_handle, add their own
 * write callback and job, and block in curl_easy_perform. A callback can only tell libcurl to
 * stop, so it also notes the reason in its job or in the StallWatch; afterwards those notes are
 * read before the CURLcode, which would show no more than a write error or an abort. The handle
 * holds pointers to the job and the Transfer, so both must outlive the transfer.
 */
#include "updates/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "common/text.h"

namespace vt::aggiornamenti {

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, CurlFree>;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Watches a transfer for a stall: no byte received (or sent) for longer than
// the limit ends it. libcurl calls the progress function often while data
// moves and about once a second while nothing does.
struct StallWatch {
    std::chrono::milliseconds limit{0};
    // The clock starts when the Transfer is built, so connecting counts as silence too. With the
    // default options the 30 s for connecting run out before the 60 s allowed here.
    Clock::time_point last = Clock::now();
    curl_off_t down = 0, up = 0;
    bool stalled = false;
};

int on_progress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<StallWatch*>(p);
    const auto now = Clock::now();
    // libcurl passes running totals, not increments. The test is for a difference rather than for
    // growth, so a total that starts again from zero after a redirect also counts as movement.
    if (dlnow != w->down || ulnow != w->up) {
        w->down = dlnow;
        w->up = ulnow;
        w->last = now;
        return 0;
    }
    if (now - w->last > w->limit) {
        w->stalled = true;
        return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

// make_handle gives libcurl the addresses of `error` and `watch`, so a Transfer must stay in place
// while its handle lives. Both callers declare it before the handle, so it is destroyed after it.
struct Transfer {
    char error[CURL_ERROR_SIZE] = {0};
    std::string ca;  // kept alive for the handle (curl copies it anyway)
    StallWatch watch;
};

// 60000 ms reads "60 s", 1500 ms reads "1500 ms": nothing is rounded.
std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

std::string stall_error(const std::string& url, const HttpOptions& o) {
    return fill("trasferimento da {} fermo: nessun dato ricevuto per {}", {url, duration_text(o.stall_timeout)});
}

Result<Easy> make_handle(const std::string& url, const HttpOptions& o, Transfer& t) {
    global_init();
    Easy h(curl_easy_init());
    if (!h) return fail("http", "client HTTPS non disponibile");
    CURL* c = h.get();
    bool ok = true;
    // One refused option leaves `ok` false for good, and the check after the last option then
    // gives up the handle. Otherwise a libcurl that lacks an option, such as the restriction to
    // https, would run the request without it.
    auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(c, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error));
    set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L));
    set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str()));
    set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count())));
    // The watch runs only because NOPROGRESS is set to 0 below; at libcurl's default of 1 the
    // progress function is not called.
    t.watch.limit = o.stall_timeout;
    set(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress));
    set(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t.watch));
    set(curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.max_bytes)));
    // Without a whole-request limit a slow download may go on as long as bytes keep arriving, and
    // the stall watch alone ends a silent one.
    if (o.timeout) set(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeout->count())));
    // CAPATH is cleared along with setting the blob, since a default certificate directory would
    // otherwise be accepted beside the given anchors.
    if (!o.ca_pem.empty()) {
        t.ca = o.ca_pem;
        curl_blob blob{t.ca.data(), t.ca.size(), CURL_BLOB_COPY};
        set(curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob));
        set(curl_easy_setopt(c, CURLOPT_CAPATH, nullptr));
    }
    if (!ok) return fail("http", "configurazione del client HTTPS non riuscita");
    return h;
}

std::string transport_error(const std::string& url, CURLcode rc, const Transfer& t) {
    // libcurl does not fill the error buffer for every failure; when it is empty the general text
    // for the code is used.
    std::string why = t.error[0] ? t.error : curl_easy_strerror(rc);
    return fill("richiesta a {} non riuscita: {}", {url, why});
}

bool success(long status) { return status >= 200 && status < 300; }

struct TextJob {
    std::string body;
    std::uint64_t max;
    bool too_big = false;
};

std::size_t collect(char* data, std::size_t one, std::size_t n, void* p) {
    auto* job = static_cast<TextJob*>(p);
    std::size_t len = one * n;
    // Tested before appending, so the body never grows past the limit: with max 10 and 8 bytes
    // held, a chunk of 3 makes 11 and is refused whole. Returning 0 for a chunk that is not empty
    // makes libcurl end with a write error.
    if (job->body.size() + len > job->max) {
        job->too_big = true;
        return 0;
    }
    job->body.append(data, len);
    return len;
}

// Borrows the handle and the sink. One of bad_status, too_big and refused is set just before
// deliver returns 0, and http_download gives each its own message.
struct DownloadJob {
    CURL* handle;
    const ChunkSink* sink;
    std::uint64_t max;
    std::uint64_t received = 0;
    long bad_status = 0;
    bool too_big = false;
    bool refused = false;
};

std::size_t deliver(char* data, std::size_t one, std::size_t n, void* p) {
    auto* job = static_cast<DownloadJob*>(p);
    std::size_t len = one * n;
    long status = 0;
    curl_easy_getinfo(job->handle, CURLINFO_RESPONSE_CODE, &status);
    // Checked before any byte reaches the sink, so the text of an error page is never stored as
    // part of a package.
    if (!success(status)) {
        job->bad_status = status;
        return 0;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(job->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::optional<std::uint64_t> total;
    if (announced >= 0) total = static_cast<std::uint64_t>(announced);
    // An announced length over the limit is refused at the first chunk. The running count covers
    // answers that announce none (-1, so `total` stays empty) and those that send more than
    // announced.
    if ((total && *total > job->max) || job->received + len > job->max) {
        job->too_big = true;
        return 0;
    }
    job->received += len;
    if (!(*job->sink)(data, len, total)) {
        job->refused = true;
        return 0;
    }
    return len;
}

}  // namespace

Result<TextResponse> http_get(const std::string& url, const HttpOptions& opts) {
    Transfer t;
    auto h = make_handle(url, opts, t);
    if (!h) return std::unexpected(h.error());
    TextJob job{{}, opts.max_bytes};
    curl_easy_setopt(h->get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h->get(), CURLOPT_WRITEDATA, &job);
    // libcurl keeps the pointer to this list without copying it, so it is freed only after the
    // transfer.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(h->get(), CURLOPT_HTTPHEADER, headers);
    CURLcode rc = curl_easy_perform(h->get());
    curl_slist_free_all(headers);
    if (job.too_big || rc == CURLE_FILESIZE_EXCEEDED)
        return fail("http", fill("risposta di {} troppo grande (oltre {} byte)", {url, std::to_string(opts.max_bytes)}));
    if (t.watch.stalled) return fail("http", stall_error(url, opts));
    if (rc != CURLE_OK) return fail("http", transport_error(url, rc, t));
    TextResponse r;
    curl_easy_getinfo(h->get(), CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(job.body);
    return r;
}

// The sink may already have taken chunks when an error is returned, so what it stored counts as a
// whole package only on success.
Result<void> http_download(const std::string& url, const HttpOptions& opts, const ChunkSink& sink) {
    Transfer t;
    auto h = make_handle(url, opts, t);
    if (!h) return std::unexpected(h.error());
    DownloadJob job{h->get(), &sink, opts.max_bytes};
    curl_easy_setopt(h->get(), CURLOPT_WRITEFUNCTION, &deliver);
    curl_easy_setopt(h->get(), CURLOPT_WRITEDATA, &job);
    CURLcode rc = curl_easy_perform(h->get());
    long status = 0;
    curl_easy_getinfo(h->get(), CURLINFO_RESPONSE_CODE, &status);
    // The second half catches a refusal without a body, such as an empty 404: deliver is never
    // called then, and the transfer itself ends well.
    if (job.bad_status || (rc == CURLE_OK && !success(status)))
        return fail("http", fill("il server ha risposto {} per {}", {std::to_string(job.bad_status ? job.bad_status : status), url}));
    if (job.too_big || rc == CURLE_FILESIZE_EXCEEDED)
        return fail("http", fill("pacchetto di {} troppo grande (oltre {} byte)", {url, std::to_string(opts.max_bytes)}));
    if (job.refused) return fail("http", fill("scrittura del pacchetto di {} non riuscita", {url}));
    if (t.watch.stalled) return fail("http", stall_error(url, opts));
    if (rc != CURLE_OK) return fail("http", transport_error(url, rc, t));
    return {};
}

}  // namespace vt::aggiornamenti
