// A thread pool that grows with demand. httplib gives each keep-alive connection a worker for
// its whole life and long polls hold theirs for seconds, so a fixed small pool would starve
// heartbeats behind idle connections.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kvs {

class ElasticPool : public httplib::TaskQueue {
 public:
  ElasticPool(size_t minThreads, size_t maxThreads) : m_min(minThreads), m_max(maxThreads) {}
  ~ElasticPool() override { shutdown(); }
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  void worker();
  size_t m_min, m_max;
  std::mutex m_mutex;
  std::condition_variable m_cv, m_doneCv;
  std::deque<std::function<void()>> m_jobs;
  size_t m_threads = 0, m_idle = 0;
  bool m_stop = false;
};

}  // namespace kvs
