#pragma once
// The formatted view of the start and license texts: a child window of class
// "KovHtmlClassName" laid over a placeholder control of a dialog, hosting the
// system's web-browser control as an in-place OLE object, which loads the
// document built from the text (ui/html_text.h) from memory, offline. Where the
// control or its HTML engine is missing, or it cannot be activated or
// navigated, the placeholder itself shows the plain rendering of the text at
// once; a document that is loading is waited for up to 10 seconds.
#include <windows.h>

struct IWebBrowser2;
class HtmlHost;

struct HtmlView {
  HtmlView() = default;
  ~HtmlView();  // ReleaseHtmlView
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  HINSTANCE instance = nullptr;
  HWND window = nullptr;           // the view's child window
  HtmlHost* site = nullptr;        // the OLE site hosting the browser control
  IWebBrowser2* browser = nullptr;
  const char* text = nullptr;      // what is shown; the caller owns it
  bool started = false;            // OLE initialization was tried
  bool oleInitialized = false;
  bool documentLoaded = false;
};

// Shows `text` (HTML, or plain text, which is converted) over the dialog
// control `placeholder`, which is hidden while the view shows it; replaces the
// window and document of an earlier call. The text must live as long as the view shows it.
void ShowHtml(HtmlView& view, HINSTANCE instance, HWND placeholder, const char* text);

// Destroys the window, and uninitializes OLE when this view initialized it; the
// next ShowHtml starts afresh.
void ReleaseHtmlView(HtmlView& view);

// Destroys the view's window, if any. The placeholder stays as it is (hidden
// when the browser control showed the text).
void DestroyViewWindow(HtmlView& view);
