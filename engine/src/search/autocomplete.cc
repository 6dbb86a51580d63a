/*
 * Waits for a pause in typing before it asks for suggestions, and tells each setText caller
 * whether its text's results were applied. A new text or a clear raises the generation, so answers
 * to older texts are dropped, and settles the waiting callback with false.
 */
#include "corvexa/engine/search/autocomplete.h"

namespace corvexa::engine {

AutocompleteSession::AutocompleteSession(Scheduler& scheduler, Send send)
    : scheduler_(scheduler), send_(std::move(send)) {
  results_.SetArray();
}

AutocompleteSession::~AutocompleteSession() {
  *alive_ = false;
  if (timer_) scheduler_.clearTimeout(timer_);
  settle(false);
}

void AutocompleteSession::settle(bool applied) {
  // Emptied before the call, so a callback that calls setText is not settled twice.
  Settled s = std::move(pending_);
  pending_ = nullptr;
  if (s) s(applied);
}

void AutocompleteSession::setText(std::string text, Settled settled) {
  settle(false);
  pending_ = std::move(settled);
  text_ = std::move(text);
  const uint64_t generation = ++generation_;
  if (timer_) scheduler_.clearTimeout(timer_);
  timer_ = scheduler_.setTimeout([this, generation] { quietPeriodOver(generation); }, kQuietMs);
}

void AutocompleteSession::clear() {
  ++generation_;
  if (timer_) scheduler_.clearTimeout(timer_);
  timer_ = 0;
  results_.SetArray();
  loading_ = false;
  settle(false);
}

void AutocompleteSession::quietPeriodOver(uint64_t generation) {
  timer_ = 0;
  if (generation != generation_) return;
  if (text_.empty()) {
    loading_ = false;
    settle(false);
    return;
  }
  loading_ = true;
  ++sent_;
  std::shared_ptr<bool> alive = alive_;
  send_(text_, [this, alive, generation](const json::Value* suggestions) {
    // The shared flag is read first, since the session may be gone by now.
    if (!*alive || generation != generation_) return;
    loading_ = false;
    if (!suggestions) return settle(false);
    results_ = json::copyDocument(*suggestions);
    settle(true);
  });
}

}  // namespace corvexa::engine
