#include "ui/win32/text_views.h"

#include "ui/win32/html_view.h"
#include "ui/win32/resource_ids.h"

namespace {

// The process ends without running destructors: DestroyTextViews releases
// the views at the end of the run.
HtmlView startView;
HtmlView licenseView;

void ShowOver(HtmlView& view, HWND dialog, int placeholderId, const char* text) {
  HWND placeholder = GetDlgItem(dialog, placeholderId);
  if (placeholder == nullptr) return;
  ShowHtml(view, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), placeholder, text);
  view.text = nullptr;  // the caller's text is not kept beyond the call
}

}  // namespace

void ShowStartTextView(HWND dialog, const char* text) { ShowOver(startView, dialog, ID_START_LOG, text); }

void DestroyStartTextView() { DestroyViewWindow(startView); }

void ShowLicenseTextView(HWND dialog, const char* text) { ShowOver(licenseView, dialog, ID_LICENSE_TEXT, text); }

void DestroyTextViews() {
  ReleaseHtmlView(startView);
  ReleaseHtmlView(licenseView);
}
