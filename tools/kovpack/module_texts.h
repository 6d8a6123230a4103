#pragma once
// The English texts built into the installer module, as its resources hold
// them: the messages of the string table and every dialog's caption and control
// texts (resources/module.rc; the tests compare this list with what the
// resource compiler makes of it). Translations are keyed by these texts.
#include <string>
#include <vector>

namespace kovpack {

struct ModuleMessage {
  int id;
  std::string text;
};

struct ModuleDialog {
  std::string name;                // the template's resource name
  std::string caption;
  std::vector<std::string> texts;  // the controls' texts that are not empty, in template order
};

const std::vector<ModuleMessage>& ModuleMessages();
const std::vector<ModuleDialog>& ModuleDialogs();

}  // namespace kovpack
