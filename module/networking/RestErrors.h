#pragma once
// Errors the REST client raises besides the transport's own (platform::HttpTransportError) and
// the records' (RecordError).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace trelk {

// A download answered with a status outside 200..299 where the caller needs the body itself.
class HttpStatusError : public std::runtime_error {
public:
    HttpStatusError(const std::string& message, std::int32_t statusCode)
        : std::runtime_error(message), _statusCode(statusCode) {}

    [[nodiscard]] std::int32_t StatusCode() const { return _statusCode; }

private:
    std::int32_t _statusCode;
};

}  // namespace trelk
