// ErrorHandler: the global registry of failure handlers (the engine's `EH`).
// Every failed core-API request is passed to every handler, in registration
// order; the navigation guard registers the one that leaves the page for the
// connection-lost or not-found screen. Handlers cannot be removed: they live
// as long as the page. Single-threaded.
#pragma once

#include <functional>
#include <vector>

#include "corvexa/engine/http/http_failure.h"

namespace corvexa::engine {

class ErrorHandler {
 public:
  using Handler = std::function<void(const HttpFailure&)>;

  void registerHandler(Handler handler) { handlers_.push_back(std::move(handler)); }

  // Calls every handler with `failure`. A handler registered while this runs
  // first sees the next failure.
  void error(const HttpFailure& failure) const;

  size_t size() const { return handlers_.size(); }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace corvexa::engine
