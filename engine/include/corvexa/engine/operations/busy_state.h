// BusyState: the busy flag of each group of store operations, with the kind
// of the running request, so that screens can disable their buttons and show
// spinners.
//
//   group          kinds
//   auth           login, sign-up, reset-password, refresh-token, exchange-code
//   user           get-me, update, change-password, signup-metadata
//   webOnboarding  get-onboarding-step, complete-onboarding-step
//   timeMachine    get-old-domains, queuing-jobs
//   knowledgeBases list, create, update, delete, static-images
//   collaboration  list, invite, update-invite, remove, join
//
// A group is busy while any of its operations runs; its kind is that of the
// latest one still running. Attached to a store, it writes each change of a
// group's flag into the store's `busy` slice ("busy/set"), so the page hears
// of busy flags through the store's one subscription. Single-threaded.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvexa::engine {

class Store;

class BusyState {
 public:
  using Listener = std::function<void(const std::string& group)>;

  // From now on, every change of a group's flag is also dispatched to
  // `store`'s `busy` slice, which must outlive this object.
  void attach(Store& store);

  // Marks `group` busy with `kind`; the id ends it.
  int begin(const std::string& group, const std::string& kind);
  // Ends what begin() started; unknown ids are ignored.
  void end(int id);

  bool busy(const std::string& group) const;
  // {"state": bool, "type": kind or null}
  std::string toJson(const std::string& group) const;

  // `listener` hears the group whose flag or kind changed.
  int subscribe(Listener listener);
  void unsubscribe(int id);

 private:
  struct Running {
    int id;
    std::string group;
    std::string kind;
  };
  void announce(const std::string& group);

  std::vector<Running> running_;
  Store* store_ = nullptr;
  std::map<int, Listener> listeners_;
  int nextId_ = 1;
  int nextListener_ = 1;
};

}  // namespace corvexa::engine
