#pragma once
// The backend's response envelope {"code", "msg", "data"} as the devserver writes it: the HTTP
// status is also the "code", and "data" is any JSON text ("null" for none).

#include <httplib.h>

#include <string_view>

namespace trelk::devserver {

void SendEnvelope(httplib::Response& response, int status, std::string_view message,
                  std::string_view dataJson = "null");

// The same with "data" an empty object, for calls that answer with no data.
void SendEmptySuccess(httplib::Response& response);

}  // namespace trelk::devserver
