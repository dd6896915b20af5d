// The interface through which every REST call goes; the real implementation
// speaks HTTP, tests pass a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/sleeper.hpp"

namespace cv::commands {

enum class ApiMethod { GET, POST, PUT, PATCH, DELETE };

const char* method_text(ApiMethod method);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Where a request goes: the management API, or the agent endpoint at an
/// explicit base URL (else the server's).
struct ApiTarget {
  enum class Kind { Server, Agent } kind = Kind::Server;
  std::optional<std::string> agent_url;

  static ApiTarget server() { return {}; }
  static ApiTarget agent(std::optional<std::string> url) { return {Kind::Agent, std::move(url)}; }
  bool operator==(const ApiTarget&) const = default;
};

struct ClientIdentity {
  std::string cert_path;
  std::string key_path;
  bool operator==(const ClientIdentity&) const = default;
};

struct ApiRequest {
  std::string path;  // below the base URL, query included
  HeaderList headers;
  std::optional<std::string> body;
  ApiTarget target;
  std::optional<ClientIdentity> identity;  // honoured for the agent target only
  ApiMethod method = ApiMethod::GET;
};

struct ApiResponse {
  std::uint16_t status = 0;
  HeaderList headers;  // names in lower case
  std::string body;
};

class ApiTransport {
 public:
  virtual ~ApiTransport();
  virtual std::optional<std::string> server_url() const = 0;
  virtual core::Result<ApiResponse> send(ApiRequest request) = 0;
  /// Paces retries and operation polls; tests give a recording fake.
  virtual core::Sleeper& sleeper() = 0;
};

using TransportHandle = std::shared_ptr<ApiTransport>;

}  // namespace cv::commands
