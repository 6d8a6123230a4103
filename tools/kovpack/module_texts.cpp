/*
 * Builds the installer module's English texts once each and returns them by reference: message
 * pairs come from message_texts.inc, each MESSAGE(id, text) line expanding to one {id, text}
 * entry, and the dialogs are listed here with resource name, caption and control texts.
 */
#include "kovpack/module_texts.h"

namespace kovpack {

const std::vector<ModuleMessage>& ModuleMessages() {
  // A function-local static is initialised once, on the first call, and lives to program end, so
  // the returned reference stays valid.
  static const std::vector<ModuleMessage> messages = {
#define MESSAGE(id, text) {id, text},
#include "message_texts.inc"
#undef MESSAGE
  };
  return messages;
}

const std::vector<ModuleDialog>& ModuleDialogs() {
  // Each entry must match its resource template's non-empty control texts, in template order.
  static const std::vector<ModuleDialog> dialogs = {
      {"STARTDLG",
       "Zendor self-extracting archive",
       {"&Destination folder", "Bro&wse...", "Installation progress", "Install", "Cancel"}},
      {"LICENSEDLG", "License", {"Accept", "Decline"}},
      {"GETPASSWORD1", "Enter password", {"&Enter password for the encrypted file:", "OK", "Cancel"}},
      {"ASKNEXTVOL",
       "Next volume is required",
       {"You need to have the following volume to continue extraction:", "&Browse...",
        "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction", "OK",
        "Cancel"}},
      {"REPLACEFILEDLG",
       "Confirm file replace",
       {"The following file already exists", "Would you like to replace the existing file", "with this one ?", "&Yes",
        "Yes to &All", "&Rename", "&No", "No to A&ll", "&Cancel"}},
      {"RENAMEDLG", "Rename", {"Rename file", "to", "OK", "Cancel"}},
  };
  return dialogs;
}

}  // namespace kovpack
