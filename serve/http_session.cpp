/*
 * Answers the HTTP requests of one connection, one after another. Read parses a request, OnRequest
 * checks and routes it, and Text and Respond write the answer and then call Read again while the
 * connection is kept alive. A WebSocket upgrade ends that loop by moving the socket into a
 * WsSession. Handlers hold a shared_ptr to the session, which keeps it alive between operations,
 * so it must be created as a shared_ptr. Routes read the flight directly and so must run on the
 * thread that calls Tick.
 */
#include "serve/http_session.h"

#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string_view>
#include <utility>

#include "cli/text.h"
#include "run/list.h"
#include "serve/encode.h"
#include "serve/ws_session.h"

namespace vantor::serve {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr std::size_t kMaxRequest = 8192; // [bytes] of headers, and of a body

// The query's token=... value, and the path without the query.
std::pair<std::string, std::string> SplitTarget(std::string_view target)
{
    // "/ws?a=1&token=x" gives "/ws" and "x". If the token appears twice, the last one counts.
    // Nothing is percent-decoded, so the token must arrive exactly as configured.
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
    // Gathers the differing bits of every pair of bytes; it stays 0 only if all of them match.
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

} // namespace

std::string ContentType(const std::filesystem::path &file)
{
    // The comparison is case-sensitive. Responses carry "nosniff", so browsers refuse a script or
    // stylesheet sent with the fallback type; a new kind of page file needs its line here.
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

HttpSession::HttpSession(tcp::socket s, std::shared_ptr<Server::Impl> srv)
    : stream(std::move(s)), server(std::move(srv))
{
}

void HttpSession::Read()
{
    // A Beast parser handles one message, so each request gets a new one. The buffer is kept,
    // because it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxRequest);
    parser_->body_limit(kMaxRequest);
    // The deadline is set here and not renewed in Respond, so the 30 seconds cover waiting for the
    // request, reading it and writing the answer.
    stream.expires_after(std::chrono::seconds(30));
    http::async_read(stream, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         // Also the normal end: a client closing an idle connection arrives here
                         // as an error. With no further operation started, the session is
                         // released.
                         if (ec) {
                             self->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
                             return;
                         }
                         self->OnRequest(self->parser_->release());
                     });
}

template <class Body> void HttpSession::Respond(http::response<Body> res)
{
    // async_write refers to the message until it completes, so the handler shares ownership of it;
    // a local response would be gone by then.
    auto sp = std::make_shared<http::response<Body>>(std::move(res));
    sp->prepare_payload();
    http::async_write(stream, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
        // need_eof is true when the connection is not to be kept alive; otherwise the next request
        // is read.
        if (ec || sp->need_eof()) {
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        self->Read();
    });
}

void HttpSession::Text(const Request &req, http::status status, std::string body, std::string type)
{
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.keep_alive(req.keep_alive());
    if (req.method() != http::verb::head) res.body() = std::move(body);
    Respond(std::move(res));
}

void HttpSession::OnRequest(Request req)
{
    Server::Impl &s = *server;
    const std::string host(req[http::field::host]);
    // Matches the whole header, port included. A foreign page whose domain name resolves to this
    // address still sends its own name here and is turned away. A missing header reads as empty
    // text.
    if (!s.hosts.contains(host)) return Text(req, http::status::forbidden, "host not served\n");
    const auto [path, token] = SplitTarget(std::string_view(req.target().data(), req.target().size()));
    // Stands ahead of the routing, so meshes, page files and the socket all need the token when
    // one is required.
    if (s.require_token && !SameToken(token, s.options.token))
        return Text(req, http::status::unauthorized, "token missing or wrong\n");
    if (websocket::is_upgrade(req)) {
        const auto origin = req.find(http::field::origin);
        // Browsers always send an Origin; scripts need not. A foreign page is refused.
        if (origin != req.end() && !s.origins.contains(std::string(origin->value())))
            return Text(req, http::status::forbidden, "origin not served\n");
        if (path != "/ws") return Text(req, http::status::not_found, "no such socket\n");
        // The socket leaves this session, which starts no further read and ends when the handler
        // returns. The number taken here identifies the client in the flight's replies.
        auto ws = std::make_shared<WsSession>(stream.release_socket(), server, s.next_client++);
        ws->Start(std::move(req));
        return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head)
        return Text(req, http::status::method_not_allowed, "GET only\n");
    if (path.starts_with("/meshes/") && path.ends_with(".json")) {
        // Cuts the 8 characters of "/meshes/" and the 5 of ".json": "/meshes/a/b.json" gives
        // "a/b". The two cannot overlap, so the length does not go below zero.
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
    // Only the staged folder's own files, by their exact paths: nothing else is reachable.
    const auto it = s.files.find(path == "/" ? "/index.html" : path);
    if (it == s.files.end()) {
        // A missing index means the page was not staged, so it gets a hint and a 503 instead of a
        // plain 404.
        if (path == "/" || path == "/index.html")
            return Text(req, http::status::service_unavailable,
                        "the page is not built: make serve (or npm ci and the web build) stages it\n");
        return Text(req, http::status::not_found, "not found\n");
    }
    // Read from disk on each request, so edited content shows at once, while the map decides which
    // paths exist.
    const std::string body = cli::ReadFile(it->second.first);
    Text(req, http::status::ok, body, it->second.second);
}

} // namespace vantor::serve
