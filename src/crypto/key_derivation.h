#pragma once
// Turns a password and an optional 8-byte salt into the AES-128 key and
// initialization vector of encrypted headers and data: 262,144 steps of SHA-1
// over the password (UTF-16, low byte first) and the salt. The last four
// derivations stay in a process-wide cache, so the archive's headers and each of
// its files pay for one derivation only.
#include <cstddef>
#include <cstdint>

#include "support/limits_and_versions.h"

class AesDecryptor;

constexpr int kKeyDerivationSteps = 0x40000;
// Passwords are 8-bit strings in the ANSI code page; longer ones are cut.
constexpr size_t kMaxPasswordLength = kPasswordCapacity - 1;

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kPasswordCapacity];  // as passed in (cut to 127 bytes), zero-terminated
  uint8_t hasSalt;        // 1 when derived with a salt
  uint8_t salt[8];        // meaningful when hasSalt is 1
  uint8_t preserveInput;  // the SHA-1 flag the entry was derived with
};
static_assert(sizeof(KeyCacheEntry) == 170, "the cache entry layout is fixed");

// Exactly four entries replaced in cyclic order: a new derivation always goes to
// `nextSlot`, whichever entry was used last. An entry with an empty password never
// matches, since nothing is derived for an empty password.
struct KeyCache {
  KeyCacheEntry entries[4];
  int nextSlot;
};

// Finds the key and IV for password, salt (null: none) and flag in the cache or
// derives them. `preserveInput` is handed to every SHA-1 call; without it the
// derivation hashes a buffer that SHA-1 alters as it goes, which the keys of
// archives from before version 36 depend on. Returns false, filling nothing, for
// an empty password.
bool GetKeyAndIv(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]);

// Keys `cipher` for decryption. Does nothing (the cipher stays as it was) when
// the password is empty or `skip` is set (data from before version 29).
void DeriveKeys(AesDecryptor* cipher, const char* password, const uint8_t* salt, bool preserveInput, bool skip);

// The process-wide cache.
KeyCache& GetKeyCache();
// Overwrites every cached password and key with zeros and starts the cycle again
// at slot 0 (at the end of the process, and in tests).
void WipeKeyCache();
