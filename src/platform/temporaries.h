#pragma once

namespace tessary {

// The named temporaries this process holds: files that are not yet in place
// and must not outlive it. A signal that ends the process removes them (see
// RemoveTemporariesOnSignals); files made without a name need no entry.

// Notes path as a temporary of this process, and forgets it again once it
// is renamed into place or removed. A path too long for the table, or one
// more than the table holds, is simply not noted: a later job to the same
// target then removes it (see FileOutput).
void HoldTemporary(const char* path);
void ReleaseTemporary(const char* path);

// Removes every temporary held. Safe in a signal handler.
void RemoveHeldTemporaries();

// On SIGINT, SIGTERM and SIGHUP: removes every temporary held, then calls
// then(signal), which must be safe in a signal handler and must not return
// (it reports and calls _exit). With then null, the signal's own action
// follows, so the process ends as it would have without the handler.
void RemoveTemporariesOnSignals(void (*then)(int signal));

// While one is alive, the signals above wait: the files are being put in
// place, when an old file may sit under a temporary's name for a moment.
// The signal is acted on when the last one ends.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

}  // namespace tessary
