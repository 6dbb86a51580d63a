#include "corvexa/engine/http/error_handler.h"

namespace corvexa::engine {

void ErrorHandler::error(const HttpFailure& failure) const {
  // By index over the handlers present now: one registered meanwhile waits
  // for the next failure.
  size_t count = handlers_.size();
  for (size_t i = 0; i < count; ++i) handlers_[i](failure);
}

}  // namespace corvexa::engine
