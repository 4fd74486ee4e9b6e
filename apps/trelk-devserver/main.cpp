// trelk-devserver: serves the local backend until SIGINT or SIGTERM. Prints the address it
// listens on as the only line on standard output, so a script can read the port it picked;
// the request log goes to standard error.

#include "apps/trelk-devserver/DevServer.h"
#include "engine/base/log.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace trelk::devserver;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << DevServerUsage() << '\n';
        return 0;
    }

    // Blocked here, before any thread starts, so that every thread inherits the mask and the
    // signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        DevServer server(ParseDevServerOptions(arguments));
        server.Start();
        std::cout << "listening on " << server.Origin() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        engine::Log::Info("[DevServer] Stopping (signal {})", received);
        server.Stop();
    } catch (const OptionsError& e) {
        std::cerr << "trelk-devserver: " << e.what() << '\n' << DevServerUsage() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "trelk-devserver: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
