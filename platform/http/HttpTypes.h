#pragma once
// The values an HttpClient exchanges: a request, the response the server gave, and the
// transport error when there was no response at all. An HTTP error status (404, 500) is a
// response, never an HttpError; an HttpError means no status line arrived (or the transfer
// broke off), and it names the cause.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Head, Post, Put, Patch, Delete };

[[nodiscard]] std::string_view ToString(HttpMethod method);

struct HttpHeader {
    std::string Name;
    std::string Value;

    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

// Headers in the order they were given or received. Names compare without regard to case.
using HttpHeaders = std::vector<HttpHeader>;

// ASCII letters compare without regard to case (header names, schemes).
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The value of the first header named `name` (any case), or nothing.
[[nodiscard]] std::optional<std::string> FindHeader(const HttpHeaders& headers,
                                                    std::string_view name);

struct HttpRequest {
    HttpMethod Method = HttpMethod::Get;
    // Absolute http:// or https:// address; anything else fails with HttpErrorKind::InvalidUrl.
    std::string Url;
    // Sent after the client's default headers; one with a default header's name replaces it.
    HttpHeaders Headers;
    // Sent as is for every method but GET and HEAD (which send none).
    std::string Body;
    // Becomes the Content-Type header when not empty.
    std::string ContentType;
    // Limit for the whole transfer in seconds; nothing: the client's setting.
    std::optional<double> TimeoutSeconds;
};

struct HttpResponse {
    int StatusCode = 0;
    // The server's phrase from the status line; the standard phrase for the code when the
    // status line has none (always so over HTTP/2).
    std::string ReasonPhrase;
    // The final response's headers (after redirects).
    HttpHeaders Headers;
    // The body bytes exactly as received (decompressed when the server compressed them).
    std::string Body;
    // The address that gave this response, after redirects.
    std::string FinalUrl;

    // 200 to 299.
    [[nodiscard]] bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
    [[nodiscard]] std::optional<std::string> Header(std::string_view name) const {
        return FindHeader(Headers, name);
    }
};

enum class HttpErrorKind {
    InvalidUrl,         // malformed, relative, or not http/https
    InvalidRequest,     // a header name or value that cannot be sent (control characters)
    NameNotResolved,    // the host name has no address
    ConnectionRefused,  // nothing listens at the address
    ConnectionFailed,   // no route, network down, connection reset before a response
    Certificate,        // the server's certificate failed the chain or host name check
    Tls,                // the TLS handshake failed for another reason
    Timeout,            // the connect or transfer limit ran out
    TooManyRedirects,
    ResponseTooLarge,  // the body exceeded HttpClientSettings::MaxResponseBytes
    Cancelled,         // the client shut down before the request completed
    Other,
};

[[nodiscard]] std::string_view ToString(HttpErrorKind kind);

// Why a request has no response. `Message` reads "<cause>: <transport detail>", for example
// "connection refused: Failed to connect to 127.0.0.1 port 8080 after 0 ms: Couldn't connect to
// server". It never contains request headers.
struct HttpError {
    HttpErrorKind Kind = HttpErrorKind::Other;
    std::string Message;
    std::string Url;
};

// Thrown by HttpResult::Value() for a transport error.
class HttpTransportError : public std::runtime_error {
public:
    explicit HttpTransportError(HttpError error)
        : std::runtime_error(error.Message), _error(std::move(error)) {}
    [[nodiscard]] const HttpError& Error() const { return _error; }
    [[nodiscard]] HttpErrorKind Kind() const { return _error.Kind; }

private:
    HttpError _error;
};

// A response or the transport error that prevented one.
class HttpResult {
public:
    HttpResult(HttpResponse response)
        : _value(std::move(response)) {}                       // NOLINT: implicit by design
    HttpResult(HttpError error) : _value(std::move(error)) {}  // NOLINT

    [[nodiscard]] bool HasResponse() const { return _value.index() == 0; }
    [[nodiscard]] explicit operator bool() const { return HasResponse(); }

    // Precondition: HasResponse().
    [[nodiscard]] const HttpResponse& Response() const& { return std::get<HttpResponse>(_value); }
    [[nodiscard]] HttpResponse&& Response() && { return std::get<HttpResponse>(std::move(_value)); }
    // Precondition: !HasResponse().
    [[nodiscard]] const HttpError& Error() const { return std::get<HttpError>(_value); }

    // The response, or throws HttpTransportError.
    [[nodiscard]] const HttpResponse& Value() const&;
    [[nodiscard]] HttpResponse Value() &&;

private:
    std::variant<HttpResponse, HttpError> _value;
};

// The standard reason phrase of a status code ("Not Found"); "" for a code without one.
[[nodiscard]] std::string_view StandardReasonPhrase(int statusCode);

}  // namespace platform
