// `login` and `context`: the two commands that work on the context file
// itself, run by the main function before and instead of the dispatcher.
#pragma once

#include <string>
#include <string_view>

#include "corvctl/config.hpp"
#include "corvctl/main_function.hpp"
#include "cv-commands/grammar/login.hpp"
#include "cv-core/error.hpp"

namespace cv::corvctl {

/// Every API token the server issues begins with this prefix.
inline constexpr std::string_view kApiTokenPrefix = "cvk_";

/// Checks the server and the token with GET /api/v1/me, then saves them as a
/// context and makes it current.
core::Status run_login(const commands::LoginArgs& args, ProcessIo& io, const EnvOverrides& env,
                       const TransportFactory& make_transport);

/// `context list` (table or JSON) and `context use NAME`.
core::Status run_context_command(const commands::ContextCommand& command, ProcessIo& io, const EnvOverrides& env,
                                 bool json);

/// One answer from the user: on a terminal, the prompt on the error stream
/// and a line read with echo off; otherwise the first line of standard input,
/// without prompt. Trimmed of white space at both ends.
core::Result<std::string> prompt_line(ProcessIo& io, std::string_view prompt);

/// The host of the server URL (IPv6 literals keep their brackets, no port),
/// else the text unchanged.
std::string context_name_from_server(const std::string& server);

}  // namespace cv::corvctl
