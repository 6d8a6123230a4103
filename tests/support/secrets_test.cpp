// Registered secrets are wiped by every way out of the process, including the
// fatal exit, which runs no destructor.
#include "support/secrets.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "crypto/key_derivation.h"
#include "errors/error_state.h"

namespace {

bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

TEST(Secrets, RegisteredBuffersAreWipedUntilUnregistered) {
  char kept[16], forgotten[16];
  std::strcpy(kept, "password");
  std::strcpy(forgotten, "other");
  RegisterSecret(kept, sizeof kept);
  RegisterSecret(forgotten, sizeof forgotten);
  UnregisterSecret(forgotten);
  WipeRegisteredSecrets();
  EXPECT_TRUE(AllZero(kept, sizeof kept));
  EXPECT_STREQ(forgotten, "other");

  std::strcpy(kept, "used again");  // still registered: wiped again
  WipeRegisteredSecrets();
  EXPECT_TRUE(AllZero(kept, sizeof kept));
  UnregisterSecret(kept);
}

TEST(Secrets, GuardWipesWhenItsOwnerEnds) {
  struct Owner {
    char password[32] = "secret";
    SecretGuard guard{password, sizeof password};
  };
  alignas(Owner) unsigned char storage[sizeof(Owner)];
  Owner* owner = new (storage) Owner;
  owner->~Owner();
  EXPECT_TRUE(AllZero(storage, sizeof(Owner::password)));
}

TEST(Secrets, KeyCacheIsWipedOnceAKeyWasDerived) {
  WipeKeyCache();
  uint8_t key[16], iv[16];
  ASSERT_TRUE(GetKeyAndIv("cached", nullptr, true, key, iv));
  ASSERT_FALSE(AllZero(&GetKeyCache(), sizeof(KeyCache)));
  WipeRegisteredSecrets();
  EXPECT_TRUE(AllZero(&GetKeyCache(), sizeof(KeyCache)));
}

// The buffer lives in memory shared with the child that the death test forks,
// so what FatalExit left in it can be looked at after the child has ended.
TEST(Secrets, FatalExitWipesThemBeforeTheProcessEnds) {
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  char* password = static_cast<char*>(shared);
  std::strcpy(password, "typed at the prompt");
  EXPECT_EXIT(
      {
        RegisterSecret(password, 128);
        FatalExit(EXIT_CRC);
      },
      ::testing::ExitedWithCode(EXIT_CRC), "");
  EXPECT_TRUE(AllZero(password, 128));
  munmap(shared, 4096);
}

}  // namespace
