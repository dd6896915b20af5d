// A minimal HTTP proxy on 127.0.0.1 for client tests: tunnels CONNECT to
// the requested loopback port, and answers plain proxied requests itself
// with "proxied". Records the first line of every request. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cv::testing {

// One acceptor thread starts one worker thread per connection; mutex_ guards workers_ and lines_,
// which those threads share with the test thread.
class LoopbackProxy {
 public:
  LoopbackProxy() {
    // sin_port is left at zero, so the kernel picks a free port, which getsockname reads back
    // below.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot start the loopback proxy");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackProxy() {
    // The order matters: setting stopping_ and shutting the socket wakes accept4, so accept_loop
    // returns. The acceptor is joined before the workers, so no worker is added while they are
    // joined. Tunnel loops notice stopping_ at their next 50 ms poll timeout.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& t : workers_) t.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> request_lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void accept_loop() {
    for (;;) {
      // Accept errors other than the shutdown are retried.
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  static bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      // MSG_NOSIGNAL makes a closed peer give an error rather than a SIGPIPE that would end the
      // test process; partial sends are continued.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void serve(int client) {
    std::string head;
    char buf[16384];
    // Reading stops at the blank line, but the last recv may already hold bytes past it; for a
    // tunnel these are forwarded upstream at the "rest" step.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(client);
        return;
      }
      head.append(buf, static_cast<size_t>(n));
    }
    std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    // Any request other than CONNECT gets a fixed answer whose Content-Length of 7 matches the
    // body "proxied", and the connection closes.
    if (!line.starts_with("CONNECT ")) {
      send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
      ::close(client);
      return;
    }
    std::string authority = line.substr(8, line.find(' ', 8) - 8);
    int port = std::stoi(authority.substr(authority.rfind(':') + 1));
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // tunnels never leave loopback
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      ::close(upstream);
      ::close(client);
      return;
    }
    send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    std::string rest = head.substr(head.find("\r\n\r\n") + 4);
    if (!rest.empty()) send_all(upstream, rest);
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stopping_) {
      // The 50 ms timeout lets the loop recheck stopping_ even when neither side sends anything.
      int ready = ::poll(fds, 2, 50);
      if (ready < 0) break;
      if (ready == 0) continue;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        // Data readable on one side is copied to the other (fds[1 - i]); a closed peer (0 bytes),
        // a read error or a failed forward ends the tunnel in both directions.
        if (n <= 0 || !send_all(fds[1 - i].fd, std::string_view(buf, static_cast<size_t>(n)))) done = true;
      }
      if (done) break;
    }
    ::close(upstream);
    ::close(client);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> lines_;
};

}  // namespace cv::testing
