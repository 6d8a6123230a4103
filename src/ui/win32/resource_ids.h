#pragma once
// Resource and control ids of the module, shared by the resource script
// (resources/module.rc) and the code. Plain #defines so that the resource
// compiler can read them too. Buttons 1 and 2 are the system's OK and Cancel.

#define ID_ICON_MODULE 100
#define ID_BITMAP_MODULE 101

#define ID_BUTTON_OK 1
#define ID_BUTTON_CANCEL 2

// STARTDLG
#define ID_START_DESTINATION 101
#define ID_START_BROWSE 102
#define ID_START_LOG 103
#define ID_START_PROGRESS 104
#define ID_START_PICTURE 105

// LICENSEDLG
#define ID_LICENSE_TEXT 101
#define ID_LICENSE_PICTURE 102

// GETPASSWORD1
#define ID_PASSWORD_EDIT 101
#define ID_PASSWORD_NAME 102

// ASKNEXTVOL
#define ID_NEXTVOL_NAME 101
#define ID_NEXTVOL_BROWSE 102

// REPLACEFILEDLG
#define ID_REPLACE_NAME 101
#define ID_REPLACE_OLD_ICON 102
#define ID_REPLACE_NEW_ICON 103
#define ID_REPLACE_OLD_SIZE 104
#define ID_REPLACE_NEW_SIZE 105
#define ID_REPLACE_OLD_DATE 106
#define ID_REPLACE_NEW_DATE 107
#define ID_REPLACE_YES 108
#define ID_REPLACE_NO 109
#define ID_REPLACE_RENAME 110
#define ID_REPLACE_YES_ALL 111
#define ID_REPLACE_NO_ALL 112
#define ID_REPLACE_CANCEL 113

// RENAMEDLG
#define ID_RENAME_OLD 101
#define ID_RENAME_NEW 102
