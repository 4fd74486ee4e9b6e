#pragma once
// The devserver's command line:
//
//   trelk-devserver [--host ADDR] [--port N] [--data DIR] [--token T]... [--api-version /v1/]
//                   [--tls-cert FILE --tls-key FILE] [--bundles DIR]
//                   [--max-upload-mb N] [--read-timeout S] [--max-connections N] [--threads N]
//                   [--rooms DIR] [--admin-token T]... [--anchor-hosting-seconds S]
//                   [--anchor-resolving-seconds S] [--cloud-anchor-fault OP:FAULT]...
//                   [--giphy-key KEY] [--trending-count N]
//
//   --host         address to bind, default 127.0.0.1
//   --port         0 (the default) lets the system pick a free port
//   --data         folder for the database and stored files, created when missing;
//                  default ./devserver-data
//   --token        a bearer token the API accepts; repeat for several users. Without any, every
//                  API request is refused
//   --api-version  the path prefix of the backend's endpoints, "/" + segments + "/"
//   --tls-cert/--tls-key  PEM certificate and key: serve HTTPS instead of HTTP
//   --bundles      a folder of asset bundles (with catalog.json and catalog.hash) to serve at
//                  /bundles/; not served when absent
//   --max-upload-mb    the largest upload body in MiB (default 256); larger ones get 413
//   --read-timeout     seconds a connection may stay silent while its request is read or
//                      between requests before it is closed (default 10)
//   --max-connections  connections served at once (default 512); more wait for one to close
//   --threads          threads serving the connections and running the handlers (default 4)
//   --rooms            the folder of simulated rooms whose names are the worlds cloud anchors
//                      live in (default: the source tree's sample rooms)
//   --admin-token      a bearer token of an admin, who may also inject cloud anchor faults;
//                      repeat for several
//   --anchor-hosting-seconds, --anchor-resolving-seconds
//                      seconds a hosting or resolve answers "in progress" (default 1 and 0.5)
//   --cloud-anchor-fault  the next host or resolve fails or hangs: "host:STATE" (a failure
//                      state such as ErrorHostingServiceUnavailable) or "resolve:hang=SECONDS";
//                      repeat to queue several
//   --giphy-key        the key the trending-sticker stand-in asks for (any when not given)
//   --trending-count   stickers in its trending list, 1 to 99 (default 30)

#include "apps/trelk-devserver/HttpServer.h"
#include "apps/trelk-devserver/TrendingStickerService.h"
#include "platform/anchors/CloudAnchorProtocol.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk::devserver {

struct DevServerOptions {
    std::string Host = "127.0.0.1";
    int Port = 0;
    std::filesystem::path DataDir = "devserver-data";
    std::vector<std::string> Tokens;
    std::string ApiVersion = "/v1/";
    std::filesystem::path TlsCertificate;
    std::filesystem::path TlsKey;
    std::filesystem::path BundlesDir;
    ServerLimits Limits;
    // The cloud anchor service.
    std::filesystem::path RoomsDir;  // empty: the sample rooms
    std::vector<std::string> AdminTokens;
    double AnchorHostingSeconds = 1.0;
    double AnchorResolvingSeconds = 0.5;
    std::vector<platform::CloudAnchorProtocol::FaultRequest> CloudAnchorFaults;
    // Seconds since 1970 for anchor lifetimes (tests move it); the system clock when empty.
    std::function<std::int64_t()> CloudAnchorClock;
    // Monotonic time for the anchor operations' progress (tests move it); the steady clock when
    // empty.
    std::function<std::chrono::steady_clock::time_point()> CloudAnchorOperationClock;
    // The trending-sticker stand-in.
    TrendingStickerOptions Trending;

    [[nodiscard]] bool UsesTls() const { return !TlsCertificate.empty(); }
};

// A command line that cannot be used; the message says which option and why.
class OptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `arguments` without the program name. Throws OptionsError.
[[nodiscard]] DevServerOptions ParseDevServerOptions(std::span<const std::string> arguments);

// Throws OptionsError when the options cannot work together (an API version that is not a
// "/.../" path, a certificate without key, a port out of range).
void ValidateDevServerOptions(const DevServerOptions& options);

[[nodiscard]] std::string DevServerUsage();

}  // namespace trelk::devserver
