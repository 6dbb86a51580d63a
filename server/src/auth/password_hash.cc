/*
 * Hashes and checks passwords with libsodium's password hashing, on a fixed set of threads of its
 * own. PasswordHasher::run queues a job, blocks its caller until a worker has finished it, and
 * refuses at once when too many jobs are taken. The mutex guards the queue, the count of taken
 * jobs and the stopping flag.
 */
#include "corvexa/server/auth/password_hash.h"

#include <sodium.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <mutex>

namespace corvexa::server {
namespace {

// isBusy compares against this text, so it must stay distinct from other kUnavailable messages.
constexpr const char* kBusy = "password hashing is busy";
// Hashing threads yield the processor to request handling: an Argon2id hash
// may wait a little, an ordinary read should not.
constexpr int kHashingNice = 10;

}  // namespace

Result<std::string> hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Status::unavailable("out of memory while hashing a password");
  }
  // crypto_pwhash_str writes a NUL-terminated string that carries the salt and the cost settings,
  // so nothing else has to be stored for checking.
  return std::string(out);
}

// An empty or overlong stored hash counts as a mismatch rather than an error.
bool verifyPassword(std::string_view storedHash, std::string_view password) {
  // crypto_pwhash_str_verify needs a NUL-terminated hash.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string hash(storedHash);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verifyNothing(std::string_view password) {
  static std::once_flag once;
  static std::string dummy;
  std::call_once(once, [] {
    auto hashed = hashPassword("a password nobody has");
    if (hashed.isOk()) dummy = std::move(hashed).value();
  });
  verifyPassword(dummy, password);
}

// The capacity covers running and waiting jobs together: 2 threads and 8 waiting allow 10 at once.
// A thread count below 1 is raised to 1, since without a worker each caller would block for good.
PasswordHasher::PasswordHasher(int threads, size_t waiting)
    : capacity_(static_cast<size_t>(threads < 1 ? 1 : threads) + waiting) {
  for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) {
    threads_.emplace_back([this] { work(); });
  }
}

PasswordHasher::~PasswordHasher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

// The code alone is not enough: hashPassword also reports kUnavailable when memory runs out.
bool PasswordHasher::isBusy(const Status& status) {
  return status.code() == Status::Code::kUnavailable && status.message() == kBusy;
}

Status PasswordHasher::run(std::function<void()> job) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || taken_ >= capacity_) return Status::unavailable(kBusy);
    ++taken_;
    // The job refers to the promise on this stack frame, and the callers' lambdas to their own
    // locals. That holds only because run does not return before the job is done.
    jobs_.push_back([job = std::move(job), &done] {
      job();
      done.set_value();
    });
  }
  ready_.notify_one();
  finished.wait();
  return Status::ok();
}

void PasswordHasher::work() {
  // Linux gives each thread its own nice value; raising it needs no rights.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kHashingNice);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a worker. Jobs already queued are still run, so callers
      // blocked in run are released before the destructor finishes joining.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    std::lock_guard lock(mutex_);
    // The slot is freed after the job rather than when it leaves the queue, so running jobs count
    // towards the capacity.
    --taken_;
  }
}

Result<std::string> PasswordHasher::hash(std::string_view password) {
  // A placeholder that the job overwrites with the real hash or with its error.
  Result<std::string> out = Status::unavailable("no hash made");
  Status s = run([&] { out = hashPassword(password); });
  if (!s.isOk()) return s;
  return out;
}

Result<bool> PasswordHasher::verify(std::string_view storedHash, std::string_view password) {
  bool matches = false;
  Status s = run([&] { matches = verifyPassword(storedHash, password); });
  if (!s.isOk()) return s;
  return matches;
}

Status PasswordHasher::verifyNothing(std::string_view password) {
  return run([&] { server::verifyNothing(password); });
}

}  // namespace corvexa::server
