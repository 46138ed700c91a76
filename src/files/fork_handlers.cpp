// SPDX-License-Identifier: BSD-3-Clause
// The library around fork(): a child starts with whole shared state and free
// locks, whatever the parent's other threads were doing.
//
// A child holds only the thread that called fork(). Without these handlers a
// lock held by another thread at that moment (the table's writer mutex, the
// flag of a writer at work, the 6P card's mutex, the file lock of a load or
// save) stays held in the child for ever, and state changed under it may be
// half changed. Before fork() the handlers take the locks, in the order in
// which the library nests them, so that no other thread is inside; after it
// the parent lets go and the child gets them free. The base library does the
// same for its own locks (trace log, named-mutex registry); its handlers are
// registered first, when it is loaded, so they run after these before fork()
// and before these in the child, as its locks are taken inside ours.
//
// Not covered: a thread that calls fork() while it holds the 6P card's mutex
// itself (sibling code holding "cs_card6p") would wait for itself, as with
// any mutex it holds across fork(); the library never does.
#include <new>

#include <pthread.h>

#include "files/card6p_lock.h"
#include "files/file_channels.h"
#include "tcon/tcon_access.h"

namespace vellamor::detail {
namespace {

// Set in prepare, read after fork() on the same thread.
thread_local bool forkHoldsFileLock = false;

void prepare_fork() noexcept {
  // A load holds the file lock while it waits, as a writer, for the readers
  // in the table: a thread forking from inside reader access must not wait
  // for it. Its child may then find a load cut short (whole records only).
  if (tcon_thread_is_reading()) {
    forkHoldsFileLock = tcon_file_mutex().try_lock();
  } else {
    tcon_file_mutex().lock();
    forkHoldsFileLock = true;
  }
  card6p_mutex().lock();
  tcon_prepare_fork();
}

void parent_after_fork() noexcept {
  tcon_parent_after_fork();
  card6p_mutex().unlock();
  if (forkHoldsFileLock) tcon_file_mutex().unlock();
}

void child_after_fork() noexcept {
  tcon_child_after_fork();
  card6p_mutex().unlock();
  // A recursive mutex knows its owner by thread id, and the child's thread
  // has a new one: unlocking would fail. A fresh one instead (never destroyed,
  // so the old one's destructor is not missed).
  new (&tcon_file_mutex()) std::recursive_mutex();
}

[[maybe_unused]] const int kForkHandlersRegistered =
    pthread_atfork(prepare_fork, parent_after_fork, child_after_fork);

}  // namespace
}  // namespace vellamor::detail
