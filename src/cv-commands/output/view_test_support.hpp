// A command context whose standard output and error are captured, for the
// view tests.
#pragma once

#include <memory>
#include <string>

#include "cv-commands/context.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands::testing {

struct CapturedContext {
  CommandContext ctx;
  core::StringWriter* out = nullptr;
  core::StringWriter* err = nullptr;

  explicit CapturedContext(bool json = false) {
    auto o = std::make_unique<core::StringWriter>();
    auto e = std::make_unique<core::StringWriter>();
    out = o.get();
    err = e.get();
    ctx.stdout_writer = std::move(o);
    ctx.stderr_writer = std::move(e);
    ctx.json = json;
  }
  const std::string& text() const { return out->text(); }
};

inline core::Json parse(const char* text) { return core::Json::parse(text); }

}  // namespace cv::commands::testing
