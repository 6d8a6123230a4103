#include "crypto/key_derivation.h"

#include <cstring>

#include "crypto/aes.h"
#include "crypto/sha1.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/secrets.h"
#include "support/strings.h"
#include "support/wide.h"

namespace {

KeyCache g_keyCache;  // all zero at process start

constexpr int kIvStepInterval = kKeyDerivationSteps / 16;
constexpr size_t kSaltSize = 8;
// 127 UTF-16 units of two bytes each, then the salt.
constexpr size_t kMaxInputSize = 2 * kMaxPasswordLength + kSaltSize;

// The password in UTF-16; returns the number of units (at most 127). `wasCut`
// tells that the password was cut at 127 bytes, which may have split a
// multi-byte character: then a broken tail of up to three bytes is dropped.
// A password the code page cannot convert at all is taken byte by byte.
size_t PasswordToUtf16(const char* password, bool wasCut, WideChar units[kMaxPasswordLength + 1]) {
  char text[kMaxPasswordLength + 1];
  size_t length = strlen(password);
  memcpy(text, password, length + 1);
  size_t count = 0;
  bool converted = false;
  for (size_t drop = 0; drop <= (wasCut ? 3u : 0u) && drop < length && !converted; drop++) {
    text[length - drop] = 0;
    converted = platform::AnsiToWide(text, units, kMaxPasswordLength + 1);
  }
  if (converted) {
    while (count < kMaxPasswordLength && units[count] != 0) count++;
  } else {
    for (count = 0; count < length; count++) units[count] = WideChar(uint8_t(password[count]));
  }
  SecureWipe(text, sizeof(text));
  return count;
}

void ComputeKeyAndIv(const char* password, bool wasCut, const uint8_t* salt, bool preserveInput, uint8_t key[16],
                     uint8_t iv[16]) {
  WideChar units[kMaxPasswordLength + 1];
  size_t unitCount = PasswordToUtf16(password, wasCut, units);

  // One buffer for all steps: without preserveInput SHA-1 alters whole blocks of
  // it, and later steps must hash the altered bytes.
  uint8_t input[kMaxInputSize];
  size_t inputSize = 0;
  for (size_t i = 0; i < unitCount; i++) {
    input[inputSize++] = uint8_t(units[i]);
    input[inputSize++] = uint8_t(units[i] >> 8);
  }
  if (salt != nullptr) {
    memcpy(input + inputSize, salt, kSaltSize);
    inputSize += kSaltSize;
  }

  Sha1Context context;
  Sha1Init(&context);
  uint32_t digest[5];
  for (int step = 0; step < kKeyDerivationSteps; step++) {
    Sha1Update(&context, input, inputSize, preserveInput);
    uint8_t stepBytes[3] = {uint8_t(step), uint8_t(step >> 8), uint8_t(step >> 16)};
    Sha1Update(&context, stepBytes, 3, preserveInput);
    if (step % kIvStepInterval == 0) {
      Sha1Context snapshot = context;  // the running context continues untouched
      Sha1Final(&snapshot, digest, preserveInput);
      iv[step / kIvStepInterval] = uint8_t(digest[4]);
    }
  }
  Sha1Final(&context, digest, preserveInput);
  for (int word = 0; word < 4; word++) {
    for (int byte = 0; byte < 4; byte++) key[4 * word + byte] = uint8_t(digest[word] >> (8 * byte));
  }

  SecureWipe(units, sizeof(units));
  SecureWipe(input, sizeof(input));
  SecureWipe(digest, sizeof(digest));
  SecureWipe(&context, sizeof(context));
}

bool EntryMatches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt, bool preserveInput) {
  if (strcmp(entry.password, password) != 0) return false;
  if (salt == nullptr ? entry.hasSalt != 0 : (entry.hasSalt != 1 || memcmp(entry.salt, salt, kSaltSize) != 0))
    return false;
  return entry.preserveInput == (preserveInput ? 1 : 0);
}

}  // namespace

KeyCache& GetKeyCache() { return g_keyCache; }

void WipeKeyCache() { SecureWipe(&g_keyCache, sizeof(g_keyCache)); }

bool GetKeyAndIv(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  if (password == nullptr || password[0] == 0) return false;
  char usedPassword[kMaxPasswordLength + 1] = {};
  size_t length = StrLengthN(password, kMaxPasswordLength + 1);
  bool wasCut = length > kMaxPasswordLength;
  if (wasCut) length = kMaxPasswordLength;
  memcpy(usedPassword, password, length);
  usedPassword[length] = 0;

  KeyCache& cache = g_keyCache;
  const KeyCacheEntry* found = nullptr;
  for (const KeyCacheEntry& entry : cache.entries) {
    if (EntryMatches(entry, usedPassword, salt, preserveInput)) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    // From its first entry on, the cache is wiped with the other secrets when
    // the process ends.
    RegisterSecret(&cache, sizeof cache);
    KeyCacheEntry& entry = cache.entries[cache.nextSlot];
    ComputeKeyAndIv(usedPassword, wasCut, salt, preserveInput, entry.key, entry.iv);
    memcpy(entry.password, usedPassword, sizeof(entry.password));
    entry.hasSalt = salt != nullptr ? 1 : 0;
    if (salt != nullptr)
      memcpy(entry.salt, salt, kSaltSize);
    else
      memset(entry.salt, 0, kSaltSize);
    entry.preserveInput = preserveInput ? 1 : 0;
    cache.nextSlot = (cache.nextSlot + 1) % 4;
    found = &entry;
  }
  memcpy(key, found->key, 16);
  memcpy(iv, found->iv, 16);
  SecureWipe(usedPassword, sizeof(usedPassword));
  return true;
}

void DeriveKeys(AesDecryptor* cipher, const char* password, const uint8_t* salt, bool preserveInput, bool skip) {
  if (skip) return;
  uint8_t key[16], iv[16];
  if (!GetKeyAndIv(password, salt, preserveInput, key, iv)) return;
  cipher->Init(key, iv);
  SecureWipe(key, sizeof(key));
  SecureWipe(iv, sizeof(iv));
}
