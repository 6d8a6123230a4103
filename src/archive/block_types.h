#pragma once
// Block types and flags of the Kov block format.
#include <cstdint>

// Block types (headType).
constexpr uint8_t MAIN_BLOCK = 0x73;
constexpr uint8_t FILE_BLOCK = 0x74;
constexpr uint8_t OLD_COMMENT_BLOCK = 0x75;
constexpr uint8_t AUTH_BLOCK = 0x76;
constexpr uint8_t SIGN_BLOCK = 0x79;
constexpr uint8_t SERVICE_BLOCK = 0x7A;
constexpr uint8_t END_BLOCK = 0x7B;

// Common header flag: a data area follows the header.
constexpr uint16_t LONG_BLOCK = 0x8000;

// Main block flags.
constexpr uint16_t MF_VOLUME = 0x0001;
constexpr uint16_t MF_OLD_COMMENT = 0x0002;
constexpr uint16_t MF_LOCKED = 0x0004;
constexpr uint16_t MF_SOLID = 0x0008;
constexpr uint16_t MF_NEW_NAMING = 0x0010;
constexpr uint16_t MF_RECOVERY = 0x0040;
constexpr uint16_t MF_ENCRYPTED_HEADERS = 0x0080;
constexpr uint16_t MF_FIRST_VOLUME = 0x0100;
constexpr uint16_t MF_ENC_VERSION = 0x0200;

// File and service block flags.
constexpr uint16_t FF_CONT_PREV = 0x0001;
constexpr uint16_t FF_CONT_NEXT = 0x0002;
constexpr uint16_t FF_ENCRYPTED = 0x0004;
constexpr uint16_t FF_OLD_COMMENT = 0x0008;
constexpr uint16_t FF_SOLID = 0x0010;
constexpr uint16_t FF_DIRECTORY = 0x00E0;
constexpr uint16_t FF_LARGE = 0x0100;
constexpr uint16_t FF_UNICODE = 0x0200;
constexpr uint16_t FF_SALT = 0x0400;
constexpr uint16_t FF_VERSION = 0x0800;
constexpr uint16_t FF_EXT_TIME = 0x1000;

// End block flags.
constexpr uint16_t EF_NEXT_VOLUME = 0x0001;
constexpr uint16_t EF_DATA_CRC = 0x0002;
constexpr uint16_t EF_REV_SPACE = 0x0004;
constexpr uint16_t EF_VOLUME_NUMBER = 0x0008;

// Packing methods.
constexpr uint8_t METHOD_STORED = 0x30;

// The archive signature is "Kov!" 0x1A 0x07 0x00. It is never spelled out as one
// constant: the module would then find its own copy before the appended archive.
constexpr int kSignatureSize = 7;
bool IsArchiveSignature(const uint8_t* bytes);
