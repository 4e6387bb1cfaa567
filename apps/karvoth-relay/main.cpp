// karvoth-relay: the multiplayer relay server as a command-line tool.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "relay/RelayLog.h"
#include "relay/RelayOptions.h"
#include "relay/RelayServer.h"
#include "relay/directory/redis/RedisDirectory.h"

int main(int argc, char** argv) {
    using namespace karvoth::relay;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const RelayOptions options = ParseRelayOptions(args, [](const char* name) { return std::getenv(name); });
    if (options.showHelp) {
        std::fputs(RelayHelpText().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "karvoth-relay: %s\n", options.error.c_str());
        return 2;
    }

    // Each connection is a descriptor: lift the soft limit as far as the
    // hard limit allows, and say so when it stays below the connection limit.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t want = static_cast<rlim_t>(options.config.maxConnections) + 64;
        if (files.rlim_cur < want) {
            files.rlim_cur = std::min(want, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < want) {
            std::fprintf(stderr,
                         "karvoth-relay: warning: open-file limit %llu is below --max-connections %d; "
                         "raise it (ulimit -n) to hold that many players\n",
                         static_cast<unsigned long long>(files.rlim_cur), options.config.maxConnections);
        }
    }

    // Signals are taken by sigwait on this thread; the loop thread inherits
    // the blocked mask and never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // In a fleet, the room directory runs beside the loops: it is up before
    // the first client and takes this node out of the fleet after the last.
    const RelayLog log(options.config);
    std::shared_ptr<RedisDirectory> directory;
    if (options.config.directory.enabled()) {
        directory = std::make_shared<RedisDirectory>(
            options.config.directory, [&log](LogLevel level, std::string_view line) { log(level, std::string(line)); });
        directory->Start();
    }
    RelayServer server(options.config, directory);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "karvoth-relay: %s\n", e.what());
        return 1;
    }
    if (directory) {
        log(LogLevel::Info, "fleet node " + options.config.directory.nodeName + ": players are sent to " +
                                options.config.directory.publicAddress.ToString() + "; directory " +
                                options.config.directory.redis.ToString());
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "karvoth-relay: %s received, shutting down\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    server.Stop();
    if (directory) directory->Stop();
    return 0;
}
