#include "platform/temporaries.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tessary {
namespace {

// A fixed table, so that a signal handler can walk it without locks or
// allocation. A slot is free, being filled, or held.
enum SlotState : int { kFree, kFilling, kHeld };
constexpr int kSlots = 32;
constexpr std::size_t kPathRoom = 4096;

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathRoom];
};

Slot slots[kSlots];

std::atomic<int> deferring{0};
std::atomic<int> pending_signal{0};
std::atomic<bool> ending{false};
void (*after_removal)(int) = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporaries and ends the process, once, whichever thread
// or handler gets here first.
void End(int signal) {
  if (ending.exchange(true)) {
    for (;;) ::pause();  // the first one is ending the process
  }
  RemoveHeldTemporaries();
  if (after_removal != nullptr) after_removal(signal);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void OnSignal(int signal) {
  // Noted first, so that a SignalsDeferred ending at this moment sees it.
  pending_signal.store(signal);
  if (deferring.load() > 0) return;
  End(signal);
}

}  // namespace

void HoldTemporary(const char* path) {
  const std::size_t size = std::strlen(path);
  if (size >= kPathRoom) return;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, path, size + 1);
    slot.state.store(kHeld);
    return;
  }
}

void ReleaseTemporary(const char* path) {
  for (Slot& slot : slots) {
    if (slot.state.load() == kHeld && std::strcmp(slot.path, path) == 0) {
      slot.state.store(kFree);
      return;
    }
  }
}

void RemoveHeldTemporaries() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kHeld) ::unlink(slot.path);
  }
}

void RemoveTemporariesOnSignals(void (*then)(int signal)) {
  after_removal = then;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

SignalsDeferred::SignalsDeferred() { deferring.fetch_add(1); }

SignalsDeferred::~SignalsDeferred() {
  if (deferring.fetch_sub(1) == 1) {
    if (const int signal = pending_signal.exchange(0); signal != 0) {
      // Ended from here, not from a handler: no handler may cut in.
      sigset_t set;
      ::sigemptyset(&set);
      for (int s : kSignals) ::sigaddset(&set, s);
      ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
      End(signal);
    }
  }
}

}  // namespace tessary
