/*
 * Carries one client's WebSocket connection, from the handshake and the greeting through reading
 * and writing to the close. Read takes one message at a time, has Allow and the length check pass
 * it, hands it to the flight and dispatches what the flight has to send. Outgoing text goes
 * through Send into a queue that Write empties one message at a time. The handlers hold a
 * shared_ptr to the session, because the server's map keeps just a weak one. Nothing here is
 * locked: the calls belong on the io_context's thread.
 */
#include "serve/ws_session.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantor::serve {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// A message this long closes the connection (Beast's own limit); up to it, one longer than
// max_message gets an error reply.
constexpr std::size_t kHardMessageLimit = 65536; // [bytes]
// Only droppable messages are held to this count; replies and errors are queued beyond it.
constexpr std::size_t kMaxQueued = 64;           // messages waiting for a slow client

} // namespace

WsSession::WsSession(asio::ip::tcp::socket s, std::shared_ptr<Server::Impl> srv, std::uint64_t client)
    : ws(std::move(s)), server(std::move(srv)), id(client), tokens_(2 * server->options.max_rate)
{
}

void WsSession::Start(http::request<http::string_body> req)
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

bool WsSession::Allow()
{
    const auto now = Server::Impl::Clock::now();
    const double rate = server->options.max_rate;
    // Tokens grow with the time passed, up to the burst: at 200 a second, 0.1 s brings 20 tokens
    // and the bucket holds at most 400.
    tokens_ = std::min(2 * rate, tokens_ + std::chrono::duration<double>(now - last_refill_).count() * rate);
    last_refill_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void WsSession::Read()
{
    ws.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->Drop();
        const std::string text = beast::buffers_to_string(self->buffer_.data());
        // Without this the next message would be appended to this one, as async_read adds to what
        // the buffer holds.
        self->buffer_.consume(self->buffer_.size());
        auto reply_error = [&](const std::string &m) {
            self->Send(std::make_shared<const std::string>(
                nlohmann::json{{"type", "error"}, {"message", m}}.dump()));
        };
        Server::Impl &srv = *self->server;
        if (!self->Allow()) {
            reply_error("too many messages: at most " +
                        std::to_string(static_cast<int>(srv.options.max_rate)) + " a second");
        } else if (text.size() > srv.options.max_message) {
            reply_error("message of " + std::to_string(text.size()) + " bytes is longer than " +
                        std::to_string(srv.options.max_message));
        } else {
            srv.flight->Handle(self->id, self->view, text);
            srv.Dispatch(srv.flight->TakeOutbox());
        }
        self->Read();
    });
}

void WsSession::Send(std::shared_ptr<const std::string> msg, bool droppable)
{
    if (closed_) return;
    if (droppable && queue_.size() >= kMaxQueued) return; // a slow client misses states
    queue_.push_back(std::move(msg));
    if (!writing_) Write();
}

void WsSession::Write()
{
    writing_ = true;
    ws.text(true);
    // The buffer only points at the front string, so the queue must keep that entry until the
    // handler pops it.
    ws.async_write(asio::buffer(*queue_.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->queue_.pop_front();
                       self->writing_ = false;
                       if (ec) return self->Drop();
                       if (!self->queue_.empty()) return self->Write();
                       // A Close called during a write only set closed_; the close frame goes out
                       // here, once the queue is empty.
                       if (self->closed_) self->CloseNow();
                   });
}

void WsSession::Close()
{
    if (closed_) return;
    closed_ = true;
    if (!writing_) CloseNow();
}

void WsSession::CloseNow()
{
    ws.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
}

void WsSession::Drop()
{
    closed_ = true;
    server->clients.erase(id);
}

} // namespace vantor::serve
