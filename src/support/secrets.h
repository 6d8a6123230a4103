#pragma once
// Memory that holds passwords or key material. Owners wipe their buffers when
// they are done with them; registering a buffer here also covers the way out of
// the process that skips every destructor: FatalExit and the end of the
// installer call WipeRegisteredSecrets just before the process ends, so no
// password or key outlives it even when a fatal error stops a run half-way.
//
// The table has a fixed number of slots and never allocates. A registration
// beyond them is not kept (its owner still wipes the buffer itself).
#include <cstddef>

constexpr int kSecretSlots = 32;

void RegisterSecret(void* data, size_t size);
// Forgets the buffer (its owner wipes it, or is about to).
void UnregisterSecret(void* data);
// Overwrites every registered buffer with zeros. The registrations stay, so
// buffers that are used again are wiped again at the next call.
void WipeRegisteredSecrets();

// Registers a member buffer for the lifetime of its owner and wipes it when the
// owner is destroyed.
class SecretGuard {
 public:
  SecretGuard(void* data, size_t size) : data_(data), size_(size) { RegisterSecret(data, size); }
  ~SecretGuard();
  SecretGuard(const SecretGuard&) = delete;
  SecretGuard& operator=(const SecretGuard&) = delete;

 private:
  void* data_;
  size_t size_;
};
