/*
 * Runs queued jobs on detached worker threads that start on demand, up to m_max, and retire after
 * a quiet minute while more than m_min exist. One mutex guards the queue and both counters, and
 * shutdown waits for the thread count to reach zero.
 */
#include "task_pool.h"

#include <chrono>
#include <thread>

namespace kvs {

void ElasticPool::enqueue(std::function<void()> fn) {
  std::unique_lock<std::mutex> lk(m_mutex);
  if (m_stop) return;
  m_jobs.push_back(std::move(fn));
  // A thread starts only when queued jobs outnumber idle workers; it counts as idle at once, so a
  // second enqueue before it runs does not start another.
  if (m_idle < m_jobs.size() && m_threads < m_max) {
    ++m_threads;
    ++m_idle;
    std::thread([this] { worker(); }).detach();
  }
  m_cv.notify_one();
}

void ElasticPool::worker() {
  std::unique_lock<std::mutex> lk(m_mutex);
  for (;;) {
    while (m_jobs.empty() && !m_stop) {
      // Threads beyond the minimum leave after a quiet minute.
      if (m_cv.wait_for(lk, std::chrono::seconds(60)) == std::cv_status::timeout && m_jobs.empty() &&
          m_threads > m_min)
        goto leave;
    }
    // After stop, workers keep taking jobs until the queue is empty, so shutdown returns only once
    // queued work has run.
    if (m_jobs.empty()) break;  // stopping and drained
    {
      auto job = std::move(m_jobs.front());
      m_jobs.pop_front();
      --m_idle;
      lk.unlock();
      job();
      lk.lock();
      ++m_idle;
    }
  }
leave:
  --m_idle;
  --m_threads;
  m_doneCv.notify_all();
}

void ElasticPool::shutdown() {
  std::unique_lock<std::mutex> lk(m_mutex);
  m_stop = true;
  m_cv.notify_all();
  // Workers are detached, so this wait on the count is the only join.
  m_doneCv.wait(lk, [this] { return m_threads == 0; });
}

}  // namespace kvs
