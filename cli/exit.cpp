/*
 * Turns the exceptions of a subcommand into one line on a stream and an exit status. What does not
 * derive from std::exception passes through Guarded.
 */
#include "cli/exit.h"

#include <csignal>
#include <new>
#include <ostream>

namespace vantor::cli {

std::string SignalName(int signo)
{
    if (signo == SIGINT) return "SIGINT";
    if (signo == SIGTERM) return "SIGTERM";
    if (signo == SIGHUP) return "SIGHUP";
    return "signal " + std::to_string(signo);
}

Stopped::Stopped(int signo, std::string_view detail)
    : std::runtime_error("stopped by " + SignalName(signo) + std::string(detail)), signo_(signo),
      detail_(detail)
{
}

int Guarded(std::ostream &err, const std::function<int()> &body, const std::function<std::string()> &after)
{
    // `after` is called only once the body has thrown, so it can tell what the body left behind.
    auto say = [&](std::string_view what) {
        err << "vantor-sim: " << what << (after ? after() : std::string()) << '\n';
    };
    // The specific types come before std::exception, which would otherwise also catch Stopped and
    // give 1 where SIGINT (2) must give 130.
    try {
        return body();
    } catch (const Stopped &e) {
        say(e.what());
        return 128 + e.Signal();
    } catch (const Failure &e) {
        say(e.what());
        return kExitFailure;
    } catch (const Refused &e) {
        say(e.what());
        return kExitRefused;
    } catch (const std::bad_alloc &) {
        say("out of memory");
        return kExitFailure;
    } catch (const std::exception &e) {
        // A library's own error (the network, a parser) while running.
        say(e.what());
        return kExitFailure;
    }
}

} // namespace vantor::cli
