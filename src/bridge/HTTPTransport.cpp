#include "bridge/HTTPTransport.hpp"

// The fallback below uses the numeric protocol option that libcurl 7.85
// deprecated; older libraries on the user's machine only know that one.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace Kestrel {

namespace {

// The few libcurl functions the transport uses, resolved from the shared
// library at run time. The header supplies only types and constants.
struct Curl {
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <class Function>
bool resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  function = reinterpret_cast<Function>(symbol);
  return true;
}

// The library, loaded and initialised once per process and never unloaded;
// null when it is missing or unusable.
const Curl* curl() {
  static std::once_flag once;
  static Curl functions;
  static const Curl* loaded = nullptr;
  std::call_once(once, [] {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    Curl f;
    const bool complete = resolve(library, "curl_global_init", f.globalInit) &&
                          resolve(library, "curl_easy_init", f.easyInit) &&
                          resolve(library, "curl_easy_setopt", f.easySetopt) &&
                          resolve(library, "curl_easy_perform", f.easyPerform) &&
                          resolve(library, "curl_easy_getinfo", f.easyGetinfo) &&
                          resolve(library, "curl_easy_cleanup", f.easyCleanup) &&
                          resolve(library, "curl_slist_append", f.slistAppend) &&
                          resolve(library, "curl_slist_free_all", f.slistFreeAll);
    if (!complete || f.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      ::dlclose(library);
      return;
    }
    functions = f;
    loaded = &functions;
  });
  return loaded;
}

using Clock = std::chrono::steady_clock;

// What the callbacks collect during one exchange.
struct Collected {
  std::size_t maxBodyBytes = 0;
  Clock::duration idleTimeout{};
  std::string body;
  bool bodyTooLarge = false;
  std::optional<std::string> session;
  // Whether the head of the last response seen ended with its empty line.
  bool headEnded = false;
  // When a byte last moved either way, and how much of the request had gone
  // out by then.
  Clock::time_point lastByte = Clock::now();
  curl_off_t sent = 0;
  bool timedOut = false;
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Returning fewer bytes than given ends the exchange. No exception may leave
// a callback: it would unwind through the library's C frames.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) noexcept {
  auto& collected = *static_cast<Collected*>(context);
  collected.lastByte = Clock::now();
  const std::size_t bytes = size * count;
  if (bytes > collected.maxBodyBytes - collected.body.size()) {
    collected.bodyTooLarge = true;
    return 0;
  }
  try {
    collected.body.append(data, bytes);
    return bytes;
  } catch (...) {
    collected.bodyTooLarge = true;
    return 0;
  }
}

// Called once per header line of every response in the exchange, the status
// line and the empty line that ends the head included; an informational (1xx)
// response comes before the final one, so a status line starts the record
// afresh.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) noexcept {
  auto& collected = *static_cast<Collected*>(context);
  collected.lastByte = Clock::now();
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    collected.session.reset();
    collected.headEnded = false;
    return bytes;
  }
  if (line == "\r\n" || line == "\n") {
    collected.headEnded = true;
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && !collected.session &&
      equalsIgnoringASCIICase(line.substr(0, colon), "mcp-session-id")) {
    try {
      collected.session = std::string(trimmed(line.substr(colon + 1)));
    } catch (...) {
      return 0;
    }
  }
  return bytes;
}

// Called often while bytes move and about once a second while none do, from
// the start of the exchange to its end. The answer's bytes are seen by the
// two callbacks above; the request's only here, as the count sent so far.
// The silence is measured from the last of either, so a request that took
// long to send does not eat into the wait for its answer. Non-zero ends the
// exchange.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) noexcept {
  auto& collected = *static_cast<Collected*>(context);
  const Clock::time_point now = Clock::now();
  if (sent != collected.sent) {
    collected.sent = sent;
    collected.lastByte = now;
  }
  if (now - collected.lastByte < collected.idleTimeout) return 0;
  collected.timedOut = true;
  return 1;
}

bool holdsLineBreakOrNUL(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One easy handle and its header list, released on every way out.
class Exchange {
 public:
  explicit Exchange(const Curl& curl) : curl_(curl), handle_(curl.easyInit()) {}
  ~Exchange() {
    curl_.slistFreeAll(headers_);
    if (handle_ != nullptr) curl_.easyCleanup(handle_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  CURL* handle() const noexcept { return handle_; }
  bool addHeader(const char* line) {
    curl_slist* const longer = curl_.slistAppend(headers_, line);
    if (longer == nullptr) return false;
    headers_ = longer;
    return true;
  }
  curl_slist* headers() const noexcept { return headers_; }

 private:
  const Curl& curl_;
  CURL* const handle_;
  curl_slist* headers_ = nullptr;
};

}  // namespace

HTTPTransport::HTTPTransport(std::string url, std::chrono::milliseconds idleTimeout, std::size_t maxBodyBytes)
    : url_(std::move(url)), idleTimeout_(idleTimeout), maxBodyBytes_(maxBodyBytes) {}

LiveProxy::Transport HTTPTransport::make(std::string url, std::chrono::milliseconds idleTimeout,
                                         std::size_t maxBodyBytes) {
  return HTTPTransport(std::move(url), idleTimeout, maxBodyBytes);
}

bool HTTPTransport::available() { return curl() != nullptr; }

LiveProxy::Reply HTTPTransport::operator()(const LiveProxy::Request& request) const {
  const bool post = request.method == "POST";
  if ((!post && request.method != "DELETE") || (request.session && holdsLineBreakOrNUL(*request.session)) ||
      holdsLineBreakOrNUL(url_)) {
    return {};
  }
  const Curl* const c = curl();
  if (c == nullptr) return {};

  try {
    std::string sessionHeader;
    if (request.session) sessionHeader = "Mcp-Session-Id: " + *request.session;
    Exchange exchange(*c);
    if (exchange.handle() == nullptr) return {};

    // With a body the type is JSON; without one, the empty value stops curl
    // from adding its form type. The empty "Expect" stops it waiting for a
    // 100-continue before sending a large body.
    bool ok = exchange.addHeader("Accept: application/json, text/event-stream") &&
              exchange.addHeader(request.body.empty() ? "Content-Type:" : "Content-Type: application/json") &&
              exchange.addHeader("Expect:") && (!request.session || exchange.addHeader(sessionHeader.c_str()));

    Collected collected{.maxBodyBytes = maxBodyBytes_, .idleTimeout = idleTimeout_};
    const long milliseconds = static_cast<long>(std::max<std::chrono::milliseconds::rep>(idleTimeout_.count(), 1));
    CURL* const handle = exchange.handle();
    const auto set = [&](CURLoption option, auto value) {
      if (c->easySetopt(handle, option, value) != CURLE_OK) ok = false;
    };
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    if (c->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http") != CURLE_OK) {
      set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP));
    }
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    // Silence ends the exchange, not slowness, measured from the last byte
    // either way: curl's own low-speed limit averages over the last few
    // seconds, so the request just sent would count as traffic well into the
    // wait for the answer. Connecting moves no bytes and has the same limit.
    set(CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&collected));
    set(CURLOPT_HTTPHEADER, exchange.headers());
    if (post) set(CURLOPT_POST, 1L);
    else set(CURLOPT_CUSTOMREQUEST, "DELETE");
    if (post || !request.body.empty()) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      set(CURLOPT_POSTFIELDS, request.body.data());
    }
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&collected));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&collected));
    if (!ok) return {};

    // Whatever else ends the transfer, an HTTP answer that arrived counts;
    // one whose head was cut short, or that went silent, is no answer (curl
    // knows the status as soon as the status line is in).
    c->easyPerform(handle);
    if (collected.timedOut || !collected.headEnded) return {};
    long status = 0;
    if (c->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) return {};

    LiveProxy::Reply reply;
    reply.status = static_cast<int>(status);
    if (!collected.bodyTooLarge) reply.body = std::move(collected.body);
    reply.session = std::move(collected.session);
    return reply;
  } catch (...) {
    return {};
  }
}

}  // namespace Kestrel
