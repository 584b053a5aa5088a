// What the server's parts share: the one io_context and its thread's state, the flight, the
// clients, and what a request must carry. The sessions (http_session.h, ws_session.h) reach
// it; server.cpp ties them together with the listener and the frames.
#pragma once

#include <boost/asio.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serve/flight.h"
#include "serve/pacing.h"
#include "serve/server.h"

namespace vantor::serve {

struct WsSession;
struct HttpSession;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    using Clock = Pacing::Clock;

    ServerOptions options;
    std::ostream &log;
    boost::asio::io_context ioc{1};
    boost::asio::ip::tcp::acceptor acceptor{ioc};
    boost::asio::steady_timer frame_timer{ioc};
    boost::asio::signal_set signals{ioc};
    std::unique_ptr<Flight> flight;
    Pacing pacing;
    std::set<std::string> hosts;   // Host header values accepted
    std::set<std::string> origins; // Origin header values accepted
    bool require_token = false;
    std::map<std::string, std::pair<std::string, std::string>> files; // url path -> (file, type)
    std::map<std::uint64_t, std::weak_ptr<WsSession>> clients;
    std::vector<std::weak_ptr<HttpSession>> http; // closed when stopping
    std::uint64_t next_client = 1;
    int stop_signal = 0;
    bool stopping = false;

    Impl(const ServerOptions &o, std::ostream &l) : options(o), log(l) {}
    void Start();
    void Accept();
    void ScheduleFrame();
    void OnFrame();
    // Sends the flight's messages to the clients they are for.
    void Dispatch(std::vector<Outgoing> out);
    void Shutdown(int signal);
    // Stops the loop once no session is left: closed cleanly by the deadline, else by force.
    void StopWhenClosed(std::shared_ptr<boost::asio::steady_timer> t, Clock::time_point deadline,
                        bool forced);
    std::shared_ptr<const std::string>
    HudFor(int w, int h, std::map<std::pair<int, int>, std::shared_ptr<const std::string>> &cache);
};

} // namespace vantor::serve
