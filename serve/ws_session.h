// One WebSocket client: its messages into the flight (within the size and rate limits),
// what the server sends it queued and written one at a time.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "serve/server_impl.h"

namespace vantor::serve {

struct WsSession : std::enable_shared_from_this<WsSession> {
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
    std::shared_ptr<Server::Impl> server;
    std::uint64_t id;
    ClientView view;

    WsSession(boost::asio::ip::tcp::socket s, std::shared_ptr<Server::Impl> srv, std::uint64_t client);
    // The handshake (the request the HTTP session read), then the hello and the reading.
    void Start(boost::beast::http::request<boost::beast::http::string_body> req);
    // Queues a message; a droppable one (a state, a HUD) is left out while the client is slow.
    void Send(std::shared_ptr<const std::string> msg, bool droppable = false);
    // After what is queued: a close is a write, and Beast takes one write at a time.
    void Close();

private:
    bool Allow(); // the rate limit: a token bucket of twice the rate
    void Read();
    void Write();
    void CloseNow();
    void Drop();

    boost::beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool writing_ = false, closed_ = false;
    double tokens_;
    Server::Impl::Clock::time_point last_refill_ = Server::Impl::Clock::now();
};

} // namespace vantor::serve
