#include "serve/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <ostream>
#include <random>
#include <set>

#include "cli/text.h"
#include "run/list.h"
#include "serve/encode.h"

namespace vantor::serve {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// A message this long closes the connection (Beast's own limit); up to it, one longer than
// max_message gets an error reply.
constexpr std::size_t kHardMessageLimit = 65536; // [bytes]
constexpr std::size_t kMaxQueued = 64;           // messages waiting for a slow client
constexpr double kDisplayRate = 60;              // [states/s] at most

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

std::string ContentType(const fs::path &file)
{
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".ttf") return "font/ttf";
    if (ext == ".png") return "image/png";
    if (ext == ".map") return "application/json";
    return "application/octet-stream";
}

// The query's token=... value, and the path without the query.
std::pair<std::string, std::string> SplitTarget(std::string_view target)
{
    const std::size_t q = target.find('?');
    std::string path(target.substr(0, q));
    std::string token;
    if (q != std::string_view::npos) {
        std::string_view query = target.substr(q + 1);
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view kv = query.substr(0, amp);
            if (kv.starts_with("token=")) token = std::string(kv.substr(6));
            if (amp == std::string_view::npos) break;
            query = query.substr(amp + 1);
        }
    }
    return {path, token};
}

// Compares without stopping at the first difference.
bool SameToken(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

} // namespace

struct WsSession;
struct HttpSession;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    ServerOptions options;
    std::ostream &log;
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::steady_timer frame_timer{ioc};
    asio::signal_set signals{ioc};
    std::unique_ptr<Flight> flight;
    std::set<std::string> hosts;   // Host header values accepted
    std::set<std::string> origins; // Origin header values accepted
    bool require_token = false;
    std::map<std::string, std::pair<std::string, std::string>> files; // url path -> (file, type)
    std::map<std::uint64_t, std::weak_ptr<WsSession>> clients;
    std::vector<std::weak_ptr<HttpSession>> http; // closed when stopping
    std::uint64_t next_client = 1;
    Clock::time_point next_frame{}, last_state{}, window_start{};
    double window_sim_s = 0; // [s] of frames run in the window
    int stop_signal = 0;
    bool stopping = false;

    Impl(const ServerOptions &o, std::ostream &l) : options(o), log(l) {}
    void Start();
    void Accept();
    void ScheduleFrame();
    void OnFrame();
    void Dispatch(std::vector<Outgoing> out);
    void Shutdown(int signal);
    // Stops the loop once no session is left: closed cleanly by the deadline, else by force.
    void StopWhenClosed(std::shared_ptr<asio::steady_timer> t, Clock::time_point deadline, bool forced);
    std::shared_ptr<const std::string>
    HudFor(int w, int h, std::map<std::pair<int, int>, std::shared_ptr<const std::string>> &cache);
};

// One WebSocket client: reads messages into the flight, writes what the server queues.
struct WsSession : std::enable_shared_from_this<WsSession> {
    websocket::stream<beast::tcp_stream> ws;
    std::shared_ptr<Server::Impl> server;
    std::uint64_t id;
    ClientView view;
    beast::flat_buffer buffer;
    std::deque<std::shared_ptr<const std::string>> queue;
    bool writing = false, closed = false;
    double tokens;
    Clock::time_point last_refill = Clock::now();

    WsSession(tcp::socket s, std::shared_ptr<Server::Impl> srv, std::uint64_t client)
        : ws(std::move(s)), server(std::move(srv)), id(client), tokens(2 * server->options.max_rate)
    {
    }

    void Start(http::request<http::string_body> req)
    {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(kHardMessageLimit);
        ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server->clients[self->id] = self;
            self->Send(std::make_shared<const std::string>(self->server->flight->Hello()));
            self->Read();
        });
    }

    bool Allow()
    {
        const auto now = Clock::now();
        const double rate = server->options.max_rate;
        tokens = std::min(2 * rate, tokens + std::chrono::duration<double>(now - last_refill).count() * rate);
        last_refill = now;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    void Read()
    {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Drop();
            const std::string text = beast::buffers_to_string(self->buffer.data());
            self->buffer.consume(self->buffer.size());
            auto reply_error = [&](const std::string &m) {
                self->Send(std::make_shared<const std::string>(
                    nlohmann::json{{"type", "error"}, {"message", m}}.dump()));
            };
            if (!self->Allow()) {
                reply_error("too many messages: at most " +
                            std::to_string(static_cast<int>(self->server->options.max_rate)) + " a second");
            } else if (text.size() > self->server->options.max_message) {
                reply_error("message of " + std::to_string(text.size()) + " bytes is longer than " +
                            std::to_string(self->server->options.max_message));
            } else {
                self->server->flight->Handle(self->id, self->view, text);
                self->server->Dispatch(self->server->flight->TakeOutbox());
            }
            self->Read();
        });
    }

    void Send(std::shared_ptr<const std::string> msg, bool droppable = false)
    {
        if (closed) return;
        if (droppable && queue.size() >= kMaxQueued) return; // a slow client misses states
        queue.push_back(std::move(msg));
        if (!writing) Write();
    }

    void Write()
    {
        writing = true;
        ws.text(true);
        ws.async_write(asio::buffer(*queue.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->queue.pop_front();
                           self->writing = false;
                           if (ec) return self->Drop();
                           if (!self->queue.empty()) return self->Write();
                           if (self->closed) self->CloseNow();
                       });
    }

    // After what is queued: a close is a write, and Beast takes one write at a time.
    void Close()
    {
        if (closed) return;
        closed = true;
        if (!writing) CloseNow();
    }

    void CloseNow()
    {
        ws.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
    }

    void Drop()
    {
        closed = true;
        server->clients.erase(id);
    }
};

// One HTTP connection: the page's files, the font, meshes; a WebSocket upgrade goes on to a
// WsSession.
struct HttpSession : std::enable_shared_from_this<HttpSession> {
    beast::tcp_stream stream;
    std::shared_ptr<Server::Impl> server;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;

    HttpSession(tcp::socket s, std::shared_ptr<Server::Impl> srv)
        : stream(std::move(s)), server(std::move(srv))
    {
    }

    void Read()
    {
        parser.emplace();
        parser->header_limit(8192);
        parser->body_limit(8192);
        stream.expires_after(std::chrono::seconds(30));
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
                                 return;
                             }
                             self->OnRequest(self->parser->release());
                         });
    }

    template <class Body> void Respond(http::response<Body> res)
    {
        auto sp = std::make_shared<http::response<Body>>(std::move(res));
        sp->prepare_payload();
        http::async_write(stream, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
            if (ec || sp->need_eof()) {
                self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
                return;
            }
            self->Read();
        });
    }

    void Text(const http::request<http::string_body> &req, http::status status, std::string body,
              std::string type = "text/plain; charset=utf-8")
    {
        http::response<http::string_body> res{status, req.version()};
        res.set(http::field::content_type, type);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.keep_alive(req.keep_alive());
        if (req.method() != http::verb::head) res.body() = std::move(body);
        Respond(std::move(res));
    }

    void OnRequest(http::request<http::string_body> req)
    {
        Server::Impl &s = *server;
        const std::string host(req[http::field::host]);
        if (!s.hosts.contains(host)) return Text(req, http::status::forbidden, "host not served\n");
        const auto [path, token] = SplitTarget(std::string_view(req.target().data(), req.target().size()));
        if (s.require_token && !SameToken(token, s.options.token))
            return Text(req, http::status::unauthorized, "token missing or wrong\n");
        if (websocket::is_upgrade(req)) {
            const auto origin = req.find(http::field::origin);
            // Browsers always send an Origin; scripts need not. A foreign page is refused.
            if (origin != req.end() && !s.origins.contains(std::string(origin->value())))
                return Text(req, http::status::forbidden, "origin not served\n");
            if (path != "/ws") return Text(req, http::status::not_found, "no such socket\n");
            auto ws = std::make_shared<WsSession>(stream.release_socket(), server, s.next_client++);
            ws->Start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return Text(req, http::status::method_not_allowed, "GET only\n");
        if (path.starts_with("/meshes/") && path.ends_with(".json")) {
            const std::string name = path.substr(8, path.size() - 8 - 5);
            const sim::Mesh *mesh = s.flight->FindMesh(name);
            if (mesh == nullptr) return Text(req, http::status::not_found, "no vessel flies that mesh\n");
            return Text(req, http::status::ok, MeshJson(*mesh), "application/json");
        }
        if (path == "/scenarios.json") {
            nlohmann::json list = nlohmann::json::array();
            for (const run::BundledScenario &b : run::BundledScenarios(s.options.flight.root))
                list.push_back({{"name", b.name}, {"description", b.description}});
            return Text(req, http::status::ok, list.dump(), "application/json");
        }
        const auto it = s.files.find(path == "/" ? "/index.html" : path);
        if (it == s.files.end()) {
            if (path == "/" || path == "/index.html")
                return Text(req, http::status::service_unavailable,
                            "the page is not built: make serve (or npm ci and the web build) stages it\n");
            return Text(req, http::status::not_found, "not found\n");
        }
        const std::string body = cli::ReadFile(it->second.first);
        Text(req, http::status::ok, body, it->second.second);
    }
};

void Server::Impl::Start()
{
    flight = std::make_unique<Flight>(options.flight);
    beast::error_code ec;
    const auto address = asio::ip::make_address(options.listen, ec);
    if (ec) throw sim::Error("--listen: " + cli::Quote(options.listen) + " is not an IP address");
    require_token = !address.is_loopback() || !options.token.empty();
    if (require_token && options.token.empty()) options.token = RandomToken();
    const tcp::endpoint ep(address, options.port);
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw sim::Error("cannot listen on " + options.listen + ":" + std::to_string(options.port) + ": " +
                         ec.message());
    const unsigned short port = acceptor.local_endpoint().port();
    const std::string p = ":" + std::to_string(port);
    const std::string listen_host = address.is_v6() ? "[" + options.listen + "]" : options.listen;
    for (const std::string &h : {std::string("127.0.0.1"), std::string("localhost"), listen_host}) {
        hosts.insert(h + p);
        origins.insert("http://" + h + p);
    }
    // The page's files: the staged folder's plain files, nothing below it.
    const fs::path web = options.web.empty() ? options.flight.root / "web" : options.web;
    std::error_code fec;
    for (const auto &e : fs::directory_iterator(web, fec))
        if (e.is_regular_file(fec))
            files["/" + e.path().filename().string()] = {e.path().string(), ContentType(e.path())};
    files["/fonts/DejaVuSansMono.ttf"] = {options.font.string(), "font/ttf"};
}

void Server::Impl::Accept()
{
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) return; // closed when stopping
        auto session = std::make_shared<HttpSession>(std::move(socket), self);
        std::erase_if(self->http, [](const auto &w) { return w.expired(); });
        self->http.push_back(session);
        session->Read();
        self->Accept();
    });
}

void Server::Impl::ScheduleFrame()
{
    frame_timer.expires_at(next_frame);
    frame_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec && !self->stopping) self->OnFrame();
    });
}

std::shared_ptr<const std::string>
Server::Impl::HudFor(int w, int h, std::map<std::pair<int, int>, std::shared_ptr<const std::string>> &cache)
{
    auto &slot = cache[{w, h}];
    if (!slot) slot = std::make_shared<const std::string>(flight->Hud(w, h));
    return slot;
}

void Server::Impl::OnFrame()
{
    const auto start = Clock::now();
    const double frame_s = flight->FrameLength();
    const bool ran = flight->Tick();
    Dispatch(flight->TakeOutbox());

    // Real time: the frames run over those the wall clock asked for, about once a second,
    // whatever the warp.
    const double wall = std::chrono::duration<double>(start - window_start).count();
    if (ran) window_sim_s += frame_s;
    if (wall >= 1.0) {
        const double ratio = flight->Paused() ? 1.0 : window_sim_s / wall;
        flight->SetRealtime(ratio, ratio < 0.95);
        window_start = start;
        window_sim_s = 0;
    }

    if (!clients.empty() &&
        (start - last_state) >= std::chrono::duration<double>(1.0 / kDisplayRate - 0.002)) {
        last_state = start;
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

    // Fixed frames paced by the wall clock; a late frame is not stretched, and a machine
    // that cannot keep up runs slower than real time rather than in bursts.
    next_frame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_s));
    const auto now = Clock::now();
    if (now >
        next_frame + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_s)))
        next_frame = now;
    ScheduleFrame();
}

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

Server::~Server()
{
    if (impl_->flight) impl_->flight->Flush();
}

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
        s.signals.async_wait([self = impl_](beast::error_code ec, int sig) {
            if (!ec) self->Shutdown(sig);
        });
    }
    s.Accept();
    s.next_frame = s.window_start = Clock::now();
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
    s.ioc.restart();
    s.ioc.run_for(std::chrono::seconds(2));
    s.flight->Flush();
    return s.stop_signal;
}

void Server::Stop()
{
    asio::post(impl_->ioc, [self = impl_] { self->Shutdown(0); });
}

} // namespace vantor::serve
