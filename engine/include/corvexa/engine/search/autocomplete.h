// AutocompleteSession: the suggestions of one suggestion panel as its text
// changes.
//
// Every change of the text restarts a quiet period of kQuietMs on the
// engine's scheduler; only when it ends with the text unchanged is a
// request sent, so quick typing sends one request for the final text. An
// empty text sends nothing and keeps the shown results. An answer is applied
// only when it is for the newest request: a slow answer for "ab" never
// overwrites the one for "abc". A failed request keeps the results.
//
// `loading` is true from the start until the first request has answered,
// and while a request is on its way.
//
// Single-threaded. The scheduler must outlive the session; a destroyed
// session cancels its timer and ignores answers still on their way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

class AutocompleteSession {
 public:
  static constexpr int64_t kQuietMs = 500;

  // Answers a request: the suggestions to show, or null when it failed.
  using Answer = std::function<void(const json::Value* suggestions)>;
  using Send = std::function<void(const std::string& text, Answer answer)>;
  // Told once per setText(): true when that text's request answered and
  // its suggestions are now the results; false when a newer text came
  // first, the text was empty, the request failed or the panel was cleared.
  using Settled = std::function<void(bool applied)>;

  AutocompleteSession(Scheduler& scheduler, Send send);
  ~AutocompleteSession();
  AutocompleteSession(const AutocompleteSession&) = delete;
  AutocompleteSession& operator=(const AutocompleteSession&) = delete;

  void setText(std::string text, Settled settled);
  // Empties the results and ends loading; a request on its way is ignored.
  void clear();

  const json::Value& results() const { return results_; }
  bool loading() const { return loading_; }
  // Requests sent so far.
  int64_t requestsSent() const { return sent_; }

 private:
  void settle(bool applied);
  void quietPeriodOver(uint64_t generation);

  Scheduler& scheduler_;
  Send send_;
  std::string text_;
  json::Document results_;
  bool loading_ = true;
  uint64_t generation_ = 0;  // of the newest text (or clear)
  Scheduler::TimerId timer_ = 0;
  Settled pending_;
  int64_t sent_ = 0;
  // Shared with the answers on their way, so they can tell the session is
  // gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvexa::engine
