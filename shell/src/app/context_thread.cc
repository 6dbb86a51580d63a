/*
 * Passes the caller's function by address to a POSIX thread, whose trampoline calls it.
 */
#include "corvexa/shell/app/context_thread.h"

#include <pthread.h>

namespace corvexa::shell {
namespace {

void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

bool runOnThreadWithStack(std::size_t stackSize, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // A rejected stack size skips pthread_create, so `work` never runs on a default-sized stack.
  bool created =
      pthread_attr_setstacksize(&attr, stackSize) == 0 &&
      pthread_create(&thread, &attr, &trampoline, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return false;
  // The thread only borrows `work`, so returning before it ends could leave it a dangling pointer.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace corvexa::shell
