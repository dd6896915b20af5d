// Pager benchmark helper (scripts/bench-pager).
//   corvctl_bench_pager serve [PAGES] [ITEMS]  loopback server of a paged list;
//                                              prints its port, stops at EOF on stdin
//   corvctl_bench_pager fetch URL              every page through the client's pager;
//                                              prints the number of items
//   corvctl_bench_pager fetch-raw URL PAGES    the same requests, bodies not decoded
#include <httplib.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corvctl/heap.hpp"
#include "corvctl/http.hpp"
#include "cv-commands/api/rest.hpp"

namespace {

int serve(int pages, int items) {
  std::vector<std::string> bodies;
  int id = 0;
  for (int p = 0; p < pages; ++p) {
    std::string body = R"({"items":[)";
    for (int i = 0; i < items; ++i, ++id) body += fmt::format(R"({}{{"id":"item-{:06}","n":{}}})", i ? "," : "", id, id);
    body += p + 1 < pages ? fmt::format(R"(],"next_cursor":"p{}"}})", p + 1) : R"(],"next_cursor":null})";
    bodies.push_back(std::move(body));
  }
  httplib::Server server;
  server.set_keep_alive_max_count(1000000);
  server.set_tcp_nodelay(true);  // else delayed ACKs, not the clients, dominate
  server.Get("/api/v1/items", [&](const httplib::Request& req, httplib::Response& res) {
    int page = req.has_param("cursor") ? std::stoi(req.get_param_value("cursor").substr(1)) : 0;
    if (page < 0 || page >= pages) {
      res.status = 404;
      return;
    }
    res.set_content(bodies[static_cast<size_t>(page)], "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::thread listener([&] { server.listen_after_bind(); });
  std::cout << port << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  server.stop();
  listener.join();
  return 0;
}

// The same 100 requests without decoding: what the transport alone costs.
int fetch_raw(const std::string& url, int pages) {
  auto client = cv::corvctl::build_api_client(url, "cvk_bench", std::nullopt, {});
  if (!client) return 1;
  size_t bytes = 0;
  for (int p = 0; p < pages; ++p) {
    auto body = cv::commands::api_request_bytes(
        **client, p == 0 ? std::string("/api/v1/items?limit=1000") : fmt::format("/api/v1/items?limit=1000&cursor=p{}", p));
    if (!body) {
      std::cerr << body.error().full() << "\n";
      return 1;
    }
    bytes += body->size();
  }
  std::cout << bytes << "\n";
  return 0;
}

int fetch(const std::string& url) {
  auto client = cv::corvctl::build_api_client(url, "cvk_bench", std::nullopt, {});
  if (!client) {
    std::cerr << client.error().full() << "\n";
    return 1;
  }
  auto all = cv::commands::api_get_all(**client, "/api/v1/items");
  if (!all) {
    std::cerr << all.error().full() << "\n";
    return 1;
  }
  std::cout << (*all)["items"].size() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The heap as corvctl lays it out before a command.
  cv::corvctl::prepare_heap();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "serve")
    return serve(args.size() > 1 ? std::stoi(args[1]) : 100, args.size() > 2 ? std::stoi(args[2]) : 1000);
  if (args.size() == 2 && args[0] == "fetch") return fetch(args[1]);
  if (args.size() == 3 && args[0] == "fetch-raw") return fetch_raw(args[1], std::stoi(args[2]));
  std::cerr << "usage: corvctl_bench_pager serve [PAGES] [ITEMS] | fetch URL\n";
  return 2;
}
