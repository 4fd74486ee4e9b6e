/*
 * Assembles the envelope as text around data that the caller has already serialized, and escapes
 * literals for route patterns.
 */
#include "apps/trelk-devserver/WebEnvelope.h"

#include "apps/trelk-devserver/RouteTable.h"

#include <nlohmann/json.hpp>

#include <string>

namespace trelk::devserver {

void SendEnvelope(HttpResponse& response, int status, std::string_view message,
                  std::string_view dataJson) {
    // Messages can quote what a client sent, so bytes that are not UTF-8 are replaced.
    const std::string msg = nlohmann::json(std::string(message))
                                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // msg already has its quotes, since dump writes a complete JSON string.
    std::string body = "{\"code\":" + std::to_string(status) + ",\"msg\":" + msg + ",\"data\":";
    // Inserted unchecked, so it must be one complete JSON value; an empty text would break the
    // envelope.
    body += dataJson;
    body += '}';
    response.Status = status;
    response.SetContent(std::move(body), "application/json");
}

void SendEmptySuccess(HttpResponse& response) {
    SendEnvelope(response, 200, "OK", "{}");
}

std::string RegexEscape(std::string_view literal) {
    std::string escaped;
    for (const char c : literal) {
        // Characters special in a regex get a backslash: "/v1.0" becomes "/v1\.0", where the dot
        // matches only a dot.
        if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace trelk::devserver
