// Runs a function on the application's thread, inside its event loop, from
// another thread (a benchmark's or a test's clients), and returns once it ran.
// A loop that has not run it within a minute is stuck: the program ends with
// a message rather than hang, since the function refers to the caller's frame.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace soporte {

inline void en_el_bucle(const std::function<void()>& f) {
  std::mutex m;
  std::condition_variable cv;
  bool hecho = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        f();
        std::lock_guard<std::mutex> l(m);
        hecho = true;
        cv.notify_one();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> l(m);
  if (!cv.wait_for(l, std::chrono::minutes(1), [&] { return hecho; })) {
    std::fprintf(stderr, "the application's event loop did not run a call within a minute\n");
    std::abort();
  }
}

}  // namespace soporte
