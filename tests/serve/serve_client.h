// A real WebSocket client for the server tests: Beast, blocking, every read bounded in time.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>

#include "serve/server.h"

namespace serve_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

// A server on a free loopback port, run on its own thread for the test's life.
class RunningServer {
public:
    explicit RunningServer(const vantor::serve::ServerOptions &o) : server_(o, log_)
    {
        thread_ = std::thread([this] { server_.Run(false); });
    }
    ~RunningServer() { Stop(); }
    void Stop()
    {
        if (!thread_.joinable()) return;
        server_.Stop();
        thread_.join();
    }
    unsigned short Port() const { return server_.Port(); }
    vantor::serve::Server &Get() { return server_; }

private:
    std::ostringstream log_;
    vantor::serve::Server server_;
    std::thread thread_;
};

inline void ReceiveTimeout(tcp::socket &s, int seconds)
{
    timeval tv{seconds, 0};
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

class Client {
public:
    // Handshake with the given extra headers; throws beast::system_error when refused.
    Client(unsigned short port, std::string target = "/ws", std::optional<std::string> origin = std::nullopt)
        : ws_(ioc_)
    {
        tcp::resolver r(ioc_);
        asio::connect(ws_.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
        ReceiveTimeout(ws_.next_layer(), 10);
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type &req) {
            if (origin) req.set(http::field::origin, *origin);
        }));
        ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    }
    void Send(const json &j) { SendText(j.dump()); }
    void SendText(const std::string &text)
    {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    // One message within 10 s, else an exception: a test never hangs on a silent server.
    std::string ReadText()
    {
        beast::flat_buffer b;
        std::optional<beast::error_code> result;
        ws_.async_read(b, [&](beast::error_code ec, std::size_t) { result = ec; });
        ioc_.restart();
        ioc_.run_for(std::chrono::seconds(10));
        if (!result) {
            beast::error_code ignored;
            ws_.next_layer().close(ignored);
            ioc_.restart();
            ioc_.run_for(std::chrono::seconds(1));
            throw std::runtime_error("no message from the server within 10 s");
        }
        if (*result) throw beast::system_error(*result);
        return beast::buffers_to_string(b.data());
    }
    json Read() { return json::parse(ReadText()); }
    // Reads until pred accepts a message (at most n messages); that message, or null.
    json ReadUntil(const std::function<bool(const json &)> &pred, int n = 2000)
    {
        for (int i = 0; i < n; ++i) {
            json m = Read();
            if (pred(m)) return m;
        }
        return nullptr;
    }
    json NextOfType(const std::string &type, int n = 2000)
    {
        return ReadUntil([&](const json &m) { return m["type"] == type; }, n);
    }

private:
    asio::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
};

// One HTTP GET; the status and body.
inline std::pair<int, std::string> HttpGet(unsigned short port, const std::string &target,
                                           const std::string &host = "")
{
    asio::io_context ioc;
    tcp::socket s(ioc);
    tcp::resolver r(ioc);
    asio::connect(s, r.resolve("127.0.0.1", std::to_string(port)));
    ReceiveTimeout(s, 10);
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, host.empty() ? "127.0.0.1:" + std::to_string(port) : host);
    http::write(s, req);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res);
    return {static_cast<int>(res.result_int()), res.body()};
}

} // namespace serve_test
