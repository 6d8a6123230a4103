/*
 * A fixed table of buffer addresses and sizes: RegisterSecret fills a slot, UnregisterSecret
 * clears it, and WipeRegisteredSecrets zeroes the registered buffers in place. SecretGuard pairs
 * one registration with a wipe and an unregistration at destruction.
 */
#include "support/secrets.h"

#include "support/memory.h"

namespace {

struct SecretSlot {
  void* data;
  size_t size;
};

// Constant-initialized, so it can be used from the constructors of other
// process-wide objects whatever their order.
SecretSlot secretSlots[kSecretSlots];

}  // namespace

void RegisterSecret(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  SecretSlot* free = nullptr;
  for (SecretSlot& slot : secretSlots) {
    // A second registration of the same address only updates its size, so no address takes two
    // slots.
    if (slot.data == data) {
      slot.size = size;
      return;
    }
    if (slot.data == nullptr && free == nullptr) free = &slot;
  }
  if (free != nullptr) *free = {data, size};
}

void UnregisterSecret(void* data) {
  for (SecretSlot& slot : secretSlots)
    if (slot.data == data) slot = {nullptr, 0};
}

void WipeRegisteredSecrets() {
  for (SecretSlot& slot : secretSlots)
    if (slot.data != nullptr) SecureWipe(slot.data, slot.size);
}

SecretGuard::~SecretGuard() {
  SecureWipe(data_, size_);
  UnregisterSecret(data_);
}
