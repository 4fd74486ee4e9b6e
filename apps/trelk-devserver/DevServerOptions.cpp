/*
 * Turns the command line into a DevServerOptions and checks the result. Parsing walks the
 * arguments once, converting each value with a strict number parser or storing it as text, and
 * finishes with ValidateDevServerOptions. That check is separate because options can also be
 * filled in code, and the DevServer constructor runs it again for them. Unusable input is reported
 * as an OptionsError whose message names the option or setting concerned.
 */
#include "apps/trelk-devserver/DevServerOptions.h"

#include "apps/trelk-devserver/CloudAnchorService.h"

#include <charconv>
#include <regex>

namespace trelk::devserver {

namespace {

// Accepts the text only if all of it is a decimal number within min and max, both included.
// from_chars skips no spaces and takes no sign for an unsigned, so "-1", " 5" and "" fail; "12x"
// fails because parsing stops before the end, and a number too large for unsigned sets error.
unsigned ParseCount(const std::string& name, const std::string& text, unsigned min, unsigned max) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        throw OptionsError(name + ": expected a number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", got '" + text + "'");
    }
    return value;
}

// Parses into a signed int, so "-1" is read as a number and then refused by the range check, as
// "65536" is. 0 is valid and asks for a free port.
int ParsePort(const std::string& text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        throw OptionsError("--port: expected a number from 0 to 65535, got '" + text + "'");
    }
    return port;
}

double ParseSeconds(const std::string& name, const std::string& text) {
    double value = -1.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value >= 0.0) because from_chars also reads "nan", which a plain value < 0.0
    // would let through. "inf" is stopped by the upper limit, while "0.5" and "1e2" pass.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0.0) ||
        value > 600.0) {
        throw OptionsError(name + ": expected seconds from 0 to 600, got '" + text + "'");
    }
    return value;
}

}  // namespace

std::string DevServerUsage() {
    return "usage: trelk-devserver [--host ADDR] [--port N] [--data DIR] [--token T]... "
           "[--api-version /v1/] [--tls-cert FILE --tls-key FILE] [--bundles DIR] "
           "[--max-upload-mb N] [--read-timeout S] [--max-connections N] [--threads N] "
           "[--rooms DIR] [--admin-token T]... [--anchor-hosting-seconds S] "
           "[--anchor-resolving-seconds S] [--cloud-anchor-fault OP:FAULT]... "
           "[--giphy-key KEY] [--trending-count N]";
}

// Options may come in any order. A repeated option overwrites the earlier value, except --token,
// --admin-token and --cloud-anchor-fault, which append.
DevServerOptions ParseDevServerOptions(std::span<const std::string> arguments) {
    DevServerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Returns the argument after the option and moves i onto it, so it must be called exactly
        // once per option. For "--port 8080" at i = 0 it leaves i at 1, and the loop goes on at 2.
        // `name` was bound before the move, so messages still show the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw OptionsError(name + ": missing value");
            }
            return arguments[++i];
        };
        if (name == "--host") {
            options.Host = value();
        } else if (name == "--port") {
            options.Port = ParsePort(value());
        } else if (name == "--data") {
            options.DataDir = value();
        } else if (name == "--token") {
            options.Tokens.push_back(value());
        } else if (name == "--api-version") {
            options.ApiVersion = value();
        } else if (name == "--tls-cert") {
            options.TlsCertificate = value();
        } else if (name == "--tls-key") {
            options.TlsKey = value();
        } else if (name == "--bundles") {
            options.BundlesDir = value();
        } else if (name == "--max-upload-mb") {
            // Widened to 64 bits before multiplying: the largest value, 1048576 MiB, is 2^40 bytes
            // and would overflow an unsigned. 256 gives 268435456.
            options.Limits.MaxUploadBytes =
                std::uint64_t{ParseCount(name, value(), 1, 1024 * 1024)} * 1024 * 1024;
        } else if (name == "--read-timeout") {
            options.Limits.ReadTimeoutSeconds = ParseCount(name, value(), 1, 3600);
        } else if (name == "--max-connections") {
            options.Limits.MaxConnections = ParseCount(name, value(), 1, 100000);
        } else if (name == "--threads") {
            options.Limits.Threads = ParseCount(name, value(), 1, 256);
        } else if (name == "--rooms") {
            options.RoomsDir = value();
        } else if (name == "--admin-token") {
            options.AdminTokens.push_back(value());
        } else if (name == "--anchor-hosting-seconds") {
            options.AnchorHostingSeconds = ParseSeconds(name, value());
        } else if (name == "--anchor-resolving-seconds") {
            options.AnchorResolvingSeconds = ParseSeconds(name, value());
        } else if (name == "--cloud-anchor-fault") {
            // ParseFaultArgument reports bad text as std::invalid_argument, which gets the
            // option's name here. The OptionsError that value() throws for a missing argument is a
            // runtime_error, so it passes this handler untouched.
            try {
                options.CloudAnchorFaults.push_back(ParseFaultArgument(value()));
            } catch (const std::invalid_argument& e) {
                throw OptionsError(name + ": " + e.what());
            }
        } else if (name == "--giphy-key") {
            options.Trending.ApiKey = value();
        } else if (name == "--trending-count") {
            options.Trending.Count = ParseCount(name, value(), 1, 99);
        } else {
            throw OptionsError("unknown option '" + name + "'");
        }
    }
    ValidateDevServerOptions(options);
    return options;
}

// Checks in a fixed order and throws at the first failure. It only reads the options and the file
// system, so running it twice does no harm.
void ValidateDevServerOptions(const DevServerOptions& options) {
    // Segments of letters, digits, '.', '_' and '-' only: the prefix also becomes part of the
    // route patterns, and an odd character there would change what they match.
    static const std::regex apiVersion(R"(/([A-Za-z0-9._-]+/)*)");
    // The whole string must match: "/" and "/v1/" pass, while "/v1", "v1/" and "//" do not.
    if (!std::regex_match(options.ApiVersion, apiVersion)) {
        throw OptionsError(
            "--api-version: expected a path like /v1/ (starting and ending with "
            "'/'), got '" +
            options.ApiVersion + "'");
    }
    if (options.Port < 0 || options.Port > 65535) {
        throw OptionsError("--port: expected a number from 0 to 65535");
    }
    // The two differ exactly when one file is given without the other; both or neither is fine.
    if (options.TlsCertificate.empty() != options.TlsKey.empty()) {
        throw OptionsError("--tls-cert and --tls-key go together");
    }
    for (const auto& token : options.Tokens) {
        if (token.empty()) {
            throw OptionsError("--token: a token cannot be empty");
        }
    }
    for (const auto& token : options.AdminTokens) {
        if (token.empty()) {
            throw OptionsError("--admin-token: a token cannot be empty");
        }
    }
    // An empty path means the option was not given, so only a path that was given has to be an
    // existing folder. --bundles below follows the same rule.
    if (!options.RoomsDir.empty() && !std::filesystem::is_directory(options.RoomsDir)) {
        throw OptionsError("--rooms: '" + options.RoomsDir.string() + "' is not a folder");
    }
    // The negated comparison refuses NaN as well as negative values. The limit of 600 seconds
    // belongs to the command line and is not applied here.
    if (!(options.AnchorHostingSeconds >= 0.0) || !(options.AnchorResolvingSeconds >= 0.0)) {
        throw OptionsError("the cloud anchor delays cannot be negative");
    }
    if (options.DataDir.empty()) {
        throw OptionsError("--data: the folder cannot be empty");
    }
    if (!options.BundlesDir.empty() && !std::filesystem::is_directory(options.BundlesDir)) {
        throw OptionsError("--bundles: '" + options.BundlesDir.string() + "' is not a folder");
    }
}

}  // namespace trelk::devserver
