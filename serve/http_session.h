// One HTTP connection: the Host and token checks, the page's files, the font, the meshes
// and the scenario list; a WebSocket upgrade (Origin checked) goes on to a WsSession.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "serve/server_impl.h"

namespace vantor::serve {

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    boost::beast::tcp_stream stream;
    std::shared_ptr<Server::Impl> server;

    HttpSession(boost::asio::ip::tcp::socket s, std::shared_ptr<Server::Impl> srv);
    void Read(); // the next request on the connection

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    void OnRequest(Request req);
    template <class Body> void Respond(boost::beast::http::response<Body> res);
    void Text(const Request &req, boost::beast::http::status status, std::string body,
              std::string type = "text/plain; charset=utf-8");

    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
};

// The content type the page's file is served with, by its extension.
std::string ContentType(const std::filesystem::path &file);

} // namespace vantor::serve
