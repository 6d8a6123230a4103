#pragma once
// The system's message box for the module's three kinds of question.
#include <windows.h>

#include "feedback/user_feedback.h"

MessageBoxResult ShowModuleMessageBox(HWND owner, const char* text, const char* caption, MessageBoxKind kind);
