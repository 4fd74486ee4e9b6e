/*
 * Builds an HttpRequest for each of four common methods and passes it to the virtual Send, so an
 * implementation supplies only the transport. These are plain functions, not coroutines: the
 * arguments are moved into the request before Send is called, and the caller gets Send's own task.
 */
#include "platform/http/IHttpClient.h"

#include <utility>

namespace platform {

namespace {

// Leaves TimeoutSeconds unset, so the client's own limit applies; a caller who wants another limit
// fills in a request and calls Send directly.
HttpRequest MakeRequest(HttpMethod method, std::string url, std::string body,
                        std::string contentType, HttpHeaders headers) {
    HttpRequest request;
    request.Method = method;
    request.Url = std::move(url);
    request.Body = std::move(body);
    request.ContentType = std::move(contentType);
    request.Headers = std::move(headers);
    return request;
}

}  // namespace

engine::Task<HttpResult> IHttpClient::Get(std::string url, HttpHeaders headers) {
    return Send(MakeRequest(HttpMethod::Get, std::move(url), {}, {}, std::move(headers)));
}

engine::Task<HttpResult> IHttpClient::Post(std::string url, std::string body,
                                           std::string contentType, HttpHeaders headers) {
    return Send(MakeRequest(HttpMethod::Post, std::move(url), std::move(body),
                            std::move(contentType), std::move(headers)));
}

engine::Task<HttpResult> IHttpClient::Put(std::string url, std::string body,
                                          std::string contentType, HttpHeaders headers) {
    return Send(MakeRequest(HttpMethod::Put, std::move(url), std::move(body),
                            std::move(contentType), std::move(headers)));
}

engine::Task<HttpResult> IHttpClient::Delete(std::string url, std::string body,
                                             std::string contentType, HttpHeaders headers) {
    return Send(MakeRequest(HttpMethod::Delete, std::move(url), std::move(body),
                            std::move(contentType), std::move(headers)));
}

}  // namespace platform
