#include "ui/win32/html_view.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ole2.h>

#include <cstring>

#include "support/memory.h"
#include "ui/html_text.h"

namespace {

constexpr char kViewClassName[] = "KovHtmlClassName";
// How long the browser control may take to make its first document.
constexpr DWORD kDocumentWait = 10000;
constexpr DWORD kIdleWait = 10;

}  // namespace

// The OLE site of one view window: the container side of the in-place
// activation, as little of it as the browser control needs. Requests that a
// window container has nothing to say to are declined. The methods that more
// than one interface shares are kept out of line, so that each interface's
// entry is a jump to them rather than a copy.
#define SHARED_METHOD [[gnu::noinline]] STDMETHODIMP
class HtmlHost final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
 public:
  explicit HtmlHost(HWND window) : window_(window) {}

  IOleObject* control = nullptr;  // the browser control, held by the site

  // IUnknown
  SHARED_METHOD QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame) *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  [[gnu::noinline]] STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --references_;
    if (left == 0) DeleteObject<HtmlHost>(this);  // the module heap's, not the GDI one
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the in-place site and the frame alike
  SHARED_METHOD GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = IsWindow(window_) ? window_ : nullptr;
    return *window != nullptr ? S_OK : S_FALSE;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  SHARED_METHOD GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override {
    if (frame != nullptr) {
      *frame = this;
      AddRef();
    }
    if (document != nullptr) *document = nullptr;
    RECT client = {};
    GetClientRect(window_, &client);
    if (position != nullptr) *position = client;
    if (clip != nullptr) *clip = client;
    if (frameInfo != nullptr) {
      frameInfo->fMDIApp = FALSE;
      frameInfo->hwndFrame = window_;
      frameInfo->haccel = nullptr;
      frameInfo->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }

  // IOleInPlaceFrame
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

  // IDispatch: no properties or methods for the control to call.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  SHARED_METHOD GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids != nullptr && i < count; i++) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  HWND window_;
  ULONG references_ = 1;
};
#undef SHARED_METHOD

namespace {

OSVERSIONINFOA SystemVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info;
}

// Early Windows 95 and 98 builds cannot take UTF-8 documents.
bool DocumentInUtf8() {
  OSVERSIONINFOA info = SystemVersion();
  return info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS || LOWORD(info.dwBuildNumber) >= 1998;
}

template <class Interface>
Interface* Query(IUnknown* object, REFIID iid) {
  void* result = nullptr;
  return object != nullptr && SUCCEEDED(object->QueryInterface(iid, &result)) ? static_cast<Interface*>(result)
                                                                              : nullptr;
}

// Asks the browser for its document until it has one, dispatching window
// messages meanwhile, then loads the stream into it. False when no document
// came within the wait or the load failed.
bool WaitAndLoadDocument(IWebBrowser2* browser, IStream* stream) {
  DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  while (FAILED(browser->get_Document(&document)) || document == nullptr) {
    if (GetTickCount() - start > kDocumentWait) return false;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    else MsgWaitForMultipleObjectsEx(0, nullptr, kIdleWait, QS_ALLINPUT, 0);  // the one wait call imported
  }
  bool loaded = false;
  if (IPersistStreamInit* persist = Query<IPersistStreamInit>(document, IID_IPersistStreamInit)) {
    persist->InitNew();
    loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

void LoadDocument(HtmlView& view) {
  if (view.browser == nullptr) return;
  VARIANT none;
  VariantInit(&none);
  BSTR blank = SysAllocString(L"about:blank");
  HRESULT navigated = view.browser->Navigate(blank, &none, &none, &none, &none);
  SysFreeString(blank);
  if (FAILED(navigated)) return;  // no document will come: no need to wait for one

  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, HtmlBufferSize(std::strlen(view.text)));
  if (memory == nullptr) return;
  size_t length = BuildHtmlDocument(view.text, static_cast<char*>(GlobalLock(memory)), DocumentInUtf8());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return;
  }
  // The stream is the document, not the spare room of its buffer.
  ULARGE_INTEGER size;
  size.QuadPart = length;
  stream->SetSize(size);
  view.documentLoaded = WaitAndLoadDocument(view.browser, stream);
  stream->Release();
}

HRESULT DoVerb(IOleObject* object, LONG verb, HtmlHost* host, HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return object->DoVerb(verb, nullptr, host, 0, window, &client);
}

// Whether the browser control has an HTML engine to render with: a system
// can offer the control's object without one (Wine without its engine
// installed), and such a control never makes a document, which would cost
// the full wait. The answer is kept for the process.
bool HtmlEngineAvailable() {
  static int available = 0;  // 0 not asked yet, 1 yes, 2 no
  if (available == 0) {
    CLSID classId;
    IUnknown* document = nullptr;
    bool engine = SUCCEEDED(CLSIDFromProgID(L"htmlfile", &classId)) &&
                  SUCCEEDED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                             reinterpret_cast<void**>(&document)));
    available = engine ? 1 : 2;
    if (document != nullptr) document->Release();
  }
  return available == 1;
}

void CreateBrowser(HtmlView& view, HWND window) {
  OSVERSIONINFOA version = SystemVersion();
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 5) return;
  if (!HtmlEngineAvailable()) return;
  HtmlHost* host = NewObject<HtmlHost>(window);
  view.site = host;

  CLSID classId;
  IUnknown* browser = nullptr;
  if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &classId)) ||
      FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&browser))))
    return;
  host->control = Query<IOleObject>(browser, IID_IOleObject);
  if (host->control != nullptr) {
    host->control->SetClientSite(host);
    if (IPersistStreamInit* persist = Query<IPersistStreamInit>(browser, IID_IPersistStreamInit)) {
      persist->InitNew();
      persist->Release();
    }
    // A control that cannot be activated in place shows nothing: the
    // fallback follows at once.
    if (SUCCEEDED(DoVerb(host->control, OLEIVERB_INPLACEACTIVATE, host, window))) {
      DoVerb(host->control, OLEIVERB_SHOW, host, window);
      DoVerb(host->control, OLEIVERB_UIACTIVATE, host, window);
      view.browser = Query<IWebBrowser2>(browser, IID_IWebBrowser2);
    }
  }
  browser->Release();
  if (view.browser == nullptr) return;
  // Nothing of the document is fetched from the network.
  view.browser->put_Offline(VARIANT_TRUE);
  LoadDocument(view);
}

void ReleaseBrowser(HtmlView& view) {
  if (view.browser != nullptr) view.browser->Release();
  view.browser = nullptr;
  HtmlHost* host = view.site;
  if (host == nullptr) return;
  if (IOleObject* control = host->control) {
    control->Close(OLECLOSE_NOSAVE);
    control->SetClientSite(nullptr);
    if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(control, IID_IOleInPlaceObject)) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    control->Release();
    host->control = nullptr;
  }
  host->Release();
  view.site = nullptr;
}

void ResizeBrowser(HtmlView& view, int width, int height) {
  if (view.site == nullptr) return;
  if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(view.site->control, IID_IOleInPlaceObject)) {
    RECT area = {0, 0, width, height};
    inPlace->SetObjectRects(&area, &area);
    inPlace->Release();
  }
}

LRESULT CALLBACK HtmlViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      view = static_cast<HtmlView*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
      view->window = window;
      break;
    case WM_CREATE:
      if (view != nullptr) CreateBrowser(*view, window);
      break;
    case WM_DESTROY:
      if (view != nullptr) ReleaseBrowser(*view);
      break;
    case WM_NCDESTROY:
      if (view != nullptr && view->window == window) view->window = nullptr;
      break;
    case WM_SIZE:
      if (view != nullptr) ResizeBrowser(*view, LOWORD(lParam), HIWORD(lParam));
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterViewClass(HINSTANCE instance) {
  // Registered for every text; a repeated registration fails harmlessly.
  WNDCLASSA windowClass = {};
  windowClass.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS;
  windowClass.lpfnWndProc = HtmlViewProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kViewClassName;
  RegisterClassA(&windowClass);
}

// Without the browser control: the plain rendering of the text in the
// placeholder, from its HTML form.
void ShowPlainFallback(HtmlView& view, HWND placeholder, const char* text) {
  DestroyViewWindow(view);
  ShowWindow(placeholder, SW_SHOW);
  size_t length = std::strlen(text);
  HeapBuffer<char> html(HtmlBufferSize(length));
  std::memcpy(html.get(), text, length + 1);
  if (!IsHtml(html.get())) PlainToHtml(html.get());
  HeapBuffer<char> plain;
  HtmlToPlain(html.get(), plain);
  SetWindowTextA(placeholder, plain.get());
}

}  // namespace

HtmlView::~HtmlView() { ReleaseHtmlView(*this); }

void ReleaseHtmlView(HtmlView& view) {
  DestroyViewWindow(view);
  if (view.oleInitialized) OleUninitialize();
  view.oleInitialized = false;
  view.started = false;
}

void ShowHtml(HtmlView& view, HINSTANCE instance, HWND placeholder, const char* text) {
  if (!view.started) {
    view.started = true;
    view.oleInitialized = SUCCEEDED(OleInitialize(nullptr));
    InitCommonControls();
  }
  view.documentLoaded = false;
  ShowWindow(placeholder, SW_HIDE);
  RegisterViewClass(instance);
  view.instance = instance;
  view.text = text;

  RECT area;
  GetWindowRect(placeholder, &area);
  HWND parent = GetParent(placeholder);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
  DestroyViewWindow(view);
  HWND window = CreateWindowExA(0, kViewClassName, "", WS_CHILD, area.left + 1, area.top, area.right - area.left - 2,
                                area.bottom - area.top, parent, nullptr, instance, &view);
  view.window = window;
  if (window != nullptr) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  if (!view.documentLoaded) ShowPlainFallback(view, placeholder, text);
}

void DestroyViewWindow(HtmlView& view) {
  if (view.window != nullptr) DestroyWindow(view.window);
  view.window = nullptr;
}
