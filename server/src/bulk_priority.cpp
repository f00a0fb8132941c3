#include "bulk_priority.h"

#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvs {

namespace {
constexpr int kBulkNice = 10;
thread_local int t_nice = 0;

bool setNice(int value) {
  // Linux applies the nice value of PRIO_PROCESS with a thread id to that thread alone.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), value) == 0;
}

bool probe() {
  if (const char *env = std::getenv("KV_BULK_PRIORITY"); env && std::string(env) == "0") return false;
  // Raising is always allowed; coming back needs CAP_SYS_NICE or a permissive RLIMIT_NICE.
  // Without it a pool thread would stay slow for later requests, so the feature stays off.
  int before = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  if (!setNice(before + 1)) return false;
  return setNice(before);
}
}  // namespace

bool bulkPriorityAvailable() {
  static const bool available = probe();
  return available;
}

void setBulkPriority(bool bulk) {
  int want = bulk ? kBulkNice : 0;
  if (t_nice == want || !bulkPriorityAvailable()) return;
  if (setNice(want)) t_nice = want;
}

}  // namespace kvs
