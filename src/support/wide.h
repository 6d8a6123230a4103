#pragma once
// Wide strings of the module are UTF-16, whatever the host's wchar_t is.
#include <cstdint>

using WideChar = char16_t;
