// vantor-sim serve's network side: one thread, one io_context; HTTP for the page, the font
// and the meshes, a WebSocket per client for the protocol; frames paced by the wall clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "serve/flight.h"

namespace vantor::serve {

struct ServerOptions {
    FlightOptions flight;
    std::string listen = "127.0.0.1";
    unsigned short port = 8080; // 0: any free port
    std::string token;          // empty: none on loopback, generated elsewhere
    std::filesystem::path web;  // the page's files; empty: <root>/web
    std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    std::size_t max_message = 4096; // [bytes] a client message answered with an error beyond
    double max_rate = 200;          // [messages/s] per client, with a burst of twice that
};

class Server {
public:
    Server(const ServerOptions &options, std::ostream &log); // binds; throws sim::Error
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    unsigned short Port() const;
    std::string Url() const; // what to open, token included
    const std::string &Token() const;
    // Serves until Stop or SIGINT/SIGTERM/SIGHUP; returns the signal number, 0 after Stop.
    int Run(bool handle_signals = true);
    void Stop(); // from any thread

    struct Impl; // the sessions reach it

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace vantor::serve
