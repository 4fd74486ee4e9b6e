#pragma once
// The backend's response envelope {"code", "msg", "data"} as the devserver writes it: the HTTP
// status is also the "code", and "data" is any JSON text ("null" for none).

#include "apps/trelk-devserver/RouteTable.h"

#include <string_view>

namespace trelk::devserver {

void SendEnvelope(HttpResponse& response, int status, std::string_view message,
                  std::string_view dataJson = "null");

// The same with "data" an empty object, for calls that answer with no data.
void SendEmptySuccess(HttpResponse& response);

}  // namespace trelk::devserver
