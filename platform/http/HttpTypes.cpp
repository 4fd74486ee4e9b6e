/*
 * Holds the lookups and text behind the HTTP value types: names for methods and error kinds,
 * standard reason phrases, header search and the throwing access to a result. Views returned by
 * the ToString overloads and StandardReasonPhrase point at string literals, so they stay valid for
 * the whole run. FindHeader builds on EqualsIgnoringCase, and both Value overloads turn a stored
 * HttpError into an HttpTransportError.
 */
#include "platform/http/HttpTypes.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The size check must come first: std::equal reads as many characters of b as a has, so a
    // shorter b would be read past its end.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter because std::tolower is undefined for negative values, which a
               // plain char above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

struct ReasonPhrase {
    int Code;
    std::string_view Phrase;
};

// Searched from the top by StandardReasonPhrase, so the order is only for readers. Codes absent
// here, such as 306, have no phrase.
constexpr ReasonPhrase ReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

// CurlWorker::Start hands the data of this view to curl as a C string, so each return must stay a
// whole literal with its closing NUL.
std::string_view ToString(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Head:
            return "HEAD";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Patch:
            return "PATCH";
        case HttpMethod::Delete:
            return "DELETE";
    }
    return "GET";
}

// These texts open the message of an HttpError, ahead of the transport detail. The return after
// the switch covers a value outside the enumerators.
std::string_view ToString(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::InvalidUrl:
            return "invalid URL";
        case HttpErrorKind::InvalidRequest:
            return "invalid request";
        case HttpErrorKind::NameNotResolved:
            return "name not resolved";
        case HttpErrorKind::ConnectionRefused:
            return "connection refused";
        case HttpErrorKind::ConnectionFailed:
            return "connection failed";
        case HttpErrorKind::Certificate:
            return "certificate problem";
        case HttpErrorKind::Tls:
            return "TLS handshake failed";
        case HttpErrorKind::Timeout:
            return "timed out";
        case HttpErrorKind::TooManyRedirects:
            return "too many redirects";
        case HttpErrorKind::ResponseTooLarge:
            return "response too large";
        case HttpErrorKind::Cancelled:
            return "cancelled";
        case HttpErrorKind::Other:
            return "transfer failed";
    }
    return "transfer failed";
}

// Returns a copy, so the value outlives the list. Of several headers with one name, only the first
// is found; callers that need the rest must walk the list.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (EqualsIgnoringCase(header.Name, name)) {
            return header.Value;
        }
    }
    return std::nullopt;
}

// The reference points into this result and is valid only as long as the result lives and is not
// assigned to.
const HttpResponse& HttpResult::Value() const& {
    if (!HasResponse()) {
        throw HttpTransportError(Error());
    }
    return Response();
}

// Chosen for a temporary result. It moves the response out and returns it by value, so nothing
// refers to the temporary once it is gone.
HttpResponse HttpResult::Value() && {
    if (!HasResponse()) {
        throw HttpTransportError(Error());
    }
    return std::get<HttpResponse>(std::move(_value));
}

std::string_view StandardReasonPhrase(int statusCode) {
    for (const auto& entry : ReasonPhrases) {
        if (entry.Code == statusCode) {
            return entry.Phrase;
        }
    }
    return "";
}

}  // namespace platform
