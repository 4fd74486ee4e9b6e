#include "platform/http/IHttpClient.h"

#include <utility>

namespace platform {

engine::Task<HttpResult> IHttpClient::Get(std::string url, HttpHeaders headers) {
    HttpRequest request;
    request.Method = HttpMethod::Get;
    request.Url = std::move(url);
    request.Headers = std::move(headers);
    return Send(std::move(request));
}

engine::Task<HttpResult> IHttpClient::Post(std::string url, std::string body,
                                          std::string contentType, HttpHeaders headers) {
    HttpRequest request;
    request.Method = HttpMethod::Post;
    request.Url = std::move(url);
    request.Body = std::move(body);
    request.ContentType = std::move(contentType);
    request.Headers = std::move(headers);
    return Send(std::move(request));
}

engine::Task<HttpResult> IHttpClient::Put(std::string url, std::string body, std::string contentType,
                                         HttpHeaders headers) {
    HttpRequest request;
    request.Method = HttpMethod::Put;
    request.Url = std::move(url);
    request.Body = std::move(body);
    request.ContentType = std::move(contentType);
    request.Headers = std::move(headers);
    return Send(std::move(request));
}

engine::Task<HttpResult> IHttpClient::Delete(std::string url, std::string body,
                                            std::string contentType, HttpHeaders headers) {
    HttpRequest request;
    request.Method = HttpMethod::Delete;
    request.Url = std::move(url);
    request.Body = std::move(body);
    request.ContentType = std::move(contentType);
    request.Headers = std::move(headers);
    return Send(std::move(request));
}

}  // namespace platform
