// The listener and what ties the server's parts together: the HTTP sessions it accepts
// (http_session.cpp), the WebSocket clients they hand over (ws_session.cpp), the frames on
// the wall clock (pacing.cpp) and the stop.
#include "serve/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "cli/text.h"
#include "serve/http_session.h"
#include "serve/server_impl.h"
#include "serve/ws_session.h"

namespace vantor::serve {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = Server::Impl::Clock;
namespace fs = std::filesystem;

namespace {

// Four draws of 32 bits, each padded to 8 hex digits, make 32 characters; buf has one more byte
// for the terminating zero.
std::string RandomToken()
{
    std::random_device rd;
    std::string t;
    for (int i = 0; i < 4; ++i) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", rd());
        t += buf;
    }
    return t;
}

} // namespace

// Loads the flight before it opens the port, so a scenario that fails to load never leaves a
// listening socket. Nothing is accepted until Run.
void Server::Impl::Start()
{
    flight = std::make_unique<Flight>(options.flight);
    beast::error_code ec;
    const auto address = asio::ip::make_address(options.listen, ec);
    if (ec) throw sim::Error("--listen: " + cli::Quote(options.listen) + " is not an IP address");
    require_token = !address.is_loopback() || !options.token.empty();
    if (require_token && options.token.empty()) options.token = RandomToken();
    const tcp::endpoint ep(address, options.port);
    // Each step runs only if the one before succeeded, so ec keeps the first failure for the
    // message.
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw sim::Error("cannot listen on " + options.listen + ":" + std::to_string(options.port) + ": " +
                         ec.message());
    // Read back from the socket, since the option may be 0 and the system then picks the port. The
    // host and origin lists below need the real one.
    const unsigned short port = acceptor.local_endpoint().port();
    const std::string p = ":" + std::to_string(port);
    // An IPv6 address is bracketed in a Host header: ::1 on port 8080 is listed as [::1]:8080.
    const std::string listen_host = address.is_v6() ? "[" + options.listen + "]" : options.listen;
    for (const std::string &h : {std::string("127.0.0.1"), std::string("localhost"), listen_host}) {
        hosts.insert(h + p);
        origins.insert("http://" + h + p);
    }
    // The page's files: the staged folder's plain files, nothing below it.
    const fs::path web = options.web.empty() ? options.flight.root / "web" : options.web;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception; the font is still added.
    std::error_code fec;
    for (const auto &e : fs::directory_iterator(web, fec))
        if (e.is_regular_file(fec))
            files["/" + e.path().filename().string()] = {e.path().string(), ContentType(e.path())};
    files["/fonts/DejaVuSansMono.ttf"] = {options.font.string(), "font/ttf"};
}

// One accept is pending at a time, and its handler starts the next. The captured pointer keeps
// this Impl alive while it waits.
void Server::Impl::Accept()
{
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) return; // closed when stopping
        auto session = std::make_shared<HttpSession>(std::move(socket), self);
        // The list holds weak pointers, so it does not keep sessions alive; finished ones are
        // dropped here to stop it growing with every connection.
        std::erase_if(self->http, [](const auto &w) { return w.expired(); });
        self->http.push_back(session);
        session->Read();
        self->Accept();
    });
}

void Server::Impl::ScheduleFrame()
{
    frame_timer.expires_at(pacing.NextFrame());
    frame_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        // Both tests are needed: a handler already queued when the timer is cancelled still
        // arrives without an error.
        if (!ec && !self->stopping) self->OnFrame();
    });
}

// The cache lasts for one frame, so clients with the same view size share one text and it is built
// once.
std::shared_ptr<const std::string>
Server::Impl::HudFor(int w, int h, std::map<std::pair<int, int>, std::shared_ptr<const std::string>> &cache)
{
    auto &slot = cache[{w, h}];
    if (!slot) slot = std::make_shared<const std::string>(flight->Hud(w, h));
    return slot;
}

// One turn of the loop: advance the flight, send what it queued, measure the pace, send the state
// if due, and set the timer for the next turn.
void Server::Impl::OnFrame()
{
    const auto start = Clock::now();
    const bool ran = flight->Tick();
    Dispatch(flight->TakeOutbox());
    if (const auto pace = pacing.Measure(start, ran, flight->Paused()))
        flight->SetRealtime(pace->realtime, pace->behind);

    // The empty test comes first because StateDue counts the state as sent; with nobody connected,
    // that turn is not used up.
    if (!clients.empty() && pacing.StateDue(start)) {
        auto state = std::make_shared<const std::string>(flight->State());
        std::map<std::pair<int, int>, std::shared_ptr<const std::string>> huds;
        for (auto it = clients.begin(); it != clients.end();) {
            auto c = it->second.lock();
            if (!c) {
                it = clients.erase(it);
                continue;
            }
            c->Send(state, true);
            c->Send(HudFor(c->view.width, c->view.height, huds), true);
            ++it;
        }
    }
    // The clock is read again so that the time this frame's work took counts when deciding whether
    // the schedule has slipped.
    pacing.Advance(Clock::now());
    ScheduleFrame();
}

// Client 0 means everyone. A message for a client that has gone is dropped, and a broadcast shares
// one string among all receivers.
void Server::Impl::Dispatch(std::vector<Outgoing> out)
{
    for (Outgoing &o : out) {
        auto msg = std::make_shared<const std::string>(std::move(o.text));
        if (o.client != 0) {
            const auto it = clients.find(o.client);
            if (it != clients.end())
                if (auto c = it->second.lock()) c->Send(msg);
            continue;
        }
        for (auto &[id, weak] : clients)
            if (auto c = weak.lock()) c->Send(msg);
    }
}

// Runs on the loop's thread, from the signal handler or from Stop. A second call does nothing, so
// the first reason stands.
void Server::Impl::Shutdown(int signal)
{
    if (stopping) return;
    stopping = true;
    stop_signal = signal;
    beast::error_code ec;
    acceptor.close(ec);
    frame_timer.cancel();
    signals.cancel(ec);
    const auto bye = std::make_shared<const std::string>(nlohmann::json{
        {"type", "bye"},
        {"reason", signal ? "server stopped by a signal"
                          : "server stopped"}}.dump());
    for (auto &[id, weak] : clients)
        if (auto c = weak.lock()) {
            c->Send(bye);
            c->Close();
        }
    flight->Flush();
    // Idle page connections go at once; the clients get a second to answer the close, then
    // whatever is left is closed hard.
    for (auto &weak : http)
        if (auto h = weak.lock()) h->stream.socket().close(ec);
    auto t = std::make_shared<asio::steady_timer>(ioc);
    StopWhenClosed(t, Clock::now() + std::chrono::seconds(1), false);
}

// Looks every 10 ms whether all sessions are gone. After the first deadline it closes the
// WebSocket sockets itself and allows one more second; after that it stops the loop whatever is
// left, so the wait is about two seconds at most.
void Server::Impl::StopWhenClosed(std::shared_ptr<asio::steady_timer> t, Clock::time_point deadline,
                                  bool forced)
{
    // Every socket closed, the pending operations end, and their handlers let go of the
    // sessions (which hold this Impl); then the loop can stop.
    const bool open =
        std::any_of(clients.begin(), clients.end(), [](auto &c) { return !c.second.expired(); }) ||
        std::any_of(http.begin(), http.end(), [](auto &h) { return !h.expired(); });
    if (!open || (forced && Clock::now() > deadline)) {
        ioc.stop();
        return;
    }
    if (!forced && Clock::now() > deadline) {
        beast::error_code ec;
        for (auto &[id, weak] : clients)
            if (auto c = weak.lock()) beast::get_lowest_layer(c->ws).socket().close(ec);
        deadline = Clock::now() + std::chrono::seconds(1);
        forced = true;
    }
    t->expires_after(std::chrono::milliseconds(10));
    t->async_wait([self = shared_from_this(), t, deadline, forced](beast::error_code) {
        self->StopWhenClosed(t, deadline, forced);
    });
}

Server::Server(const ServerOptions &options, std::ostream &log) : impl_(std::make_shared<Impl>(options, log))
{
    impl_->Start();
}

// Run flushes as well; this covers a Server that was built but never run.
Server::~Server()
{
    if (impl_->flight) impl_->flight->Flush();
}

// Needs the open acceptor: local_endpoint throws once it is closed, so ask before Run ends. Url
// has the same limit.
unsigned short Server::Port() const
{
    return impl_->acceptor.local_endpoint().port();
}

const std::string &Server::Token() const
{
    return impl_->options.token;
}

std::string Server::Url() const
{
    // A colon means an IPv6 address, which a URL needs in brackets.
    const std::string host = impl_->options.listen.find(':') != std::string::npos
                                 ? "[" + impl_->options.listen + "]"
                                 : impl_->options.listen;
    std::string url = "http://" + host + ":" + std::to_string(Port()) + "/";
    if (impl_->require_token) url += "?token=" + impl_->options.token;
    return url;
}

int Server::Run(bool handle_signals)
{
    Impl &s = *impl_;
    if (handle_signals) {
        s.signals.add(SIGINT);
        s.signals.add(SIGTERM);
        s.signals.add(SIGHUP); // the terminal or ssh session it was started from went away
        s.signals.async_wait([self = impl_](beast::error_code ec, int sig) {
            if (!ec) self->Shutdown(sig);
        });
    }
    s.Accept();
    // The pacing starts before the first ScheduleFrame, which reads its due time from it.
    s.pacing.Start(Clock::now(), s.flight->FrameLength());
    s.ScheduleFrame();
    s.ioc.run();
    // What is still pending holds sessions, which hold this Impl: close every socket and let
    // those handlers finish, so that the flight (and its simulation) goes with the Server.
    beast::error_code ec;
    for (auto &[id, weak] : s.clients)
        if (auto c = weak.lock()) beast::get_lowest_layer(c->ws).socket().close(ec);
    for (auto &weak : s.http)
        if (auto h = weak.lock()) h->stream.socket().close(ec);
    s.acceptor.close(ec);
    s.frame_timer.cancel();
    // A stopped io_context runs no handlers until it is restarted. The time limit keeps a handler
    // that never finishes from blocking the return.
    s.ioc.restart();
    s.ioc.run_for(std::chrono::seconds(2));
    s.flight->Flush();
    return s.stop_signal;
}

// Posted rather than called, so another thread may stop the server while Shutdown still runs on
// the loop's thread.
void Server::Stop()
{
    asio::post(impl_->ioc, [self = impl_] { self->Shutdown(0); });
}

} // namespace vantor::serve
