#pragma once
// CBC decryption with the processor's AES instructions (x86 and x86-64). The
// functions carry their own target attributes, so nothing else in the module is
// built for those instructions; call them only when ProcessorHasAesInstructions()
// (support/cpu_features.h) says so.
#include <cstddef>
#include <cstdint>

#include "support/cpu_features.h"

// `roundKeys` as prepared by AesDecryptor::Init (equivalent inverse cipher, which
// is the form the instructions expect); `chain` is read and left holding the last
// ciphertext block. Input and output may be the same buffer.
void DecryptCbcWithAesInstructions(const uint8_t roundKeys[11][16], uint8_t chain[16], const uint8_t* input,
                                   size_t blocks, uint8_t* output);
