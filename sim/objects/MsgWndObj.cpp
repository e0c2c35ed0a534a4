// OEAPI's message-window object and the window's HTML document.

#include "State.h"
#include "sim/CaseFold.h"
#include "sim/Text.h"

namespace sim {

// Answers calls on one message window, which the objects know only by its id and look up anew on
// each call. A MsgWndObj method checks and empties its out argument, then goes through OnWindow,
// where RunOp writes the journal line and checks for a fault before the window is looked up; a
// closed window gives E_FAIL. Setters change only the WindowData, from which SendWindow later
// takes subject, recipients and plain text. The HTML is reached in steps through IDispatch:
// GetHTMLDocument gives a document, its body property an element, and the element's outerHTML the
// text.
template <class L, class F>
HRESULT MsgWndObj::OnWindow(const L& line, F&& body) noexcept {
  return RunOp(link_, line, [&](SimulatorState& s) -> HRESULT {
    WindowData* w = s.FindWindow(msgWndId_);
    if (!w) return E_FAIL;  // closed meanwhile
    return body(s, *w);
  });
}

HRESULT MsgWndObj::GetSubject(BSTR* subject) {
  // A null pointer is refused before RunOp, so such a call leaves no journal line and doesn't
  // count as an operation.
  if (!ClearOut(subject)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetSubject"), [&](SimulatorState&, WindowData& w) {
    *subject = NewBstr(w.subject);
    return S_OK;
  });
}

HRESULT MsgWndObj::SetSubject(BSTR subject) {
  return OnWindow(Line("IOEMsgWnd.SetSubject", subject), [&](SimulatorState&, WindowData& w) {
    w.subject = qp::com::ToU16(subject);
    return S_OK;
  });
}

HRESULT MsgWndObj::GetTo(BSTR* to) {
  if (!ClearOut(to)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetTo"), [&](SimulatorState&, WindowData& w) {
    *to = NewBstr(w.to);
    return S_OK;
  });
}

HRESULT MsgWndObj::Send() {
  return OnWindow(Line("IOEMsgWnd.Send"), [&](SimulatorState& s, WindowData& w) {
    // Sending from a window that isn't composing does nothing and still succeeds.
    if (w.kind != MsgWndKind::Compose) return S_OK;
    // The result is dropped, so a cancelled send answers S_OK too. A completed send has erased the
    // entry that w refers to, so w must not be used after this call.
    s.SendWindow(msgWndId_);
    return S_OK;
  });
}

HRESULT MsgWndObj::CancelSend() {
  return OnWindow(Line("IOEMsgWnd.CancelSend"), [&](SimulatorState&, WindowData& w) {
    // Only leaves a mark. SendWindow clears it before its event and reads it afterwards, so it
    // takes effect when set by a handler of OnSendButtonMsgWndClicked.
    w.cancelSend = true;
    return S_OK;
  });
}

HRESULT MsgWndObj::SetTo(BSTR to) {
  return OnWindow(Line("IOEMsgWnd.SetTo", to), [&](SimulatorState&, WindowData& w) {
    w.to = qp::com::ToU16(to);
    return S_OK;
  });
}

HRESULT MsgWndObj::GetCC(BSTR* cc) {
  if (!ClearOut(cc)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetCC"), [&](SimulatorState&, WindowData& w) {
    *cc = NewBstr(w.cc);
    return S_OK;
  });
}

HRESULT MsgWndObj::SetCC(BSTR cc) {
  return OnWindow(Line("IOEMsgWnd.SetCC", cc), [&](SimulatorState&, WindowData& w) {
    w.cc = qp::com::ToU16(cc);
    return S_OK;
  });
}

HRESULT MsgWndObj::GetBody(BSTR* body) {
  if (!ClearOut(body)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetBody"), [&](SimulatorState&, WindowData& w) {
    *body = NewBstr(w.body);
    return S_OK;
  });
}

HRESULT MsgWndObj::SetBody(BSTR* body) {
  // The text comes through a pointer, which must be checked before the journal line below reads
  // *body.
  if (!body) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.SetBody", *body), [&](SimulatorState&, WindowData& w) {
    // Sets the plain text alone; the HTML is a separate text with its own setter.
    w.body = qp::com::ToU16(*body);
    return S_OK;
  });
}

// Counts UTF-16 units, not characters: one outside the basic plane, such as an emoji, counts as
// two.
HRESULT MsgWndObj::GetBodyLength(LONG* length) {
  if (!ClearOut(length)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetBodyLength"), [&](SimulatorState&, WindowData& w) {
    *length = static_cast<LONG>(w.body.size());
    return S_OK;
  });
}

HRESULT MsgWndObj::GetKind(LONG* kind) {
  if (!ClearOut(kind)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetKind"), [&](SimulatorState&, WindowData& w) {
    *kind = static_cast<LONG>(w.kind);
    return S_OK;
  });
}

HRESULT MsgWndObj::GetHTMLDocument(IDispatch** document) {
  if (!ClearOut(document)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetHTMLDocument"), [&](SimulatorState&, WindowData&) {
    // A new document for each call. It holds the window id and no window data, so it may outlive
    // the window and then answers E_FAIL.
    auto doc = qp::com::Make<HtmlDocumentObj>(link_, msgWndId_);
    *document = static_cast<IDispatch*>(doc.detach());
    return S_OK;
  });
}

HRESULT MsgWndObj::SetHTMLBody(BSTR* html) {
  if (!html) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.SetHTMLBody", *html), [&](SimulatorState&, WindowData& w) {
    w.html = qp::com::ToU16(*html);
    return S_OK;
  });
}

HRESULT MsgWndObj::GetWindowHandle(LONG* hwnd) {
  if (!ClearOut(hwnd)) return E_POINTER;
  // The id is the window handle cast to a long by OpenWindow.
  return OnWindow(Line("IOEMsgWnd.GetWindowHandle"), [&](SimulatorState&, WindowData& w) {
    *hwnd = w.id;
    return S_OK;
  });
}

HRESULT MsgWndObj::GetMenuItem(LONG menuItemId, oeapi::IOEMenuItem** item) {
  if (!ClearOut(item)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetMenuItem", menuItemId), [&](SimulatorState& s, WindowData& w) {
    const MenuItemData* tmpl = s.Item(menuItemId);
    // No item is not an error here: the caller gets S_OK with the null that ClearOut stored, and
    // has to test the pointer.
    if (!tmpl || s.faults().HasNoWindowInstance(menuItemId, w.id)) return S_OK;
    if (tmpl->menuSet != MenuSetOf(w.kind)) return S_OK;  // not a template of this kind of window
    *item = s.ItemObject(menuItemId, w.id).detach();
    return S_OK;
  });
}

HRESULT MsgWndObj::GetToolbar(LONG toolbarId, oeapi::IOEToolbar** toolbar) {
  if (!ClearOut(toolbar)) return E_POINTER;
  return OnWindow(Line("IOEMsgWnd.GetToolbar", toolbarId), [&](SimulatorState& s, WindowData& w) {
    const ToolbarData* bar = s.Toolbar(toolbarId);
    // As with menu items, a toolbar that this window doesn't show gives S_OK and a null pointer.
    if (!bar || !s.ToolbarInWindow(*bar, w.kind) || s.faults().HasNoWindowInstance(toolbarId, w.id))
      return S_OK;
    *toolbar = qp::com::Make<ToolbarObj>(link_, toolbarId, 0, w.id).detach();
    return S_OK;
  });
}

// --- the HTML document -------------------------------------------------------------------------------------

namespace {

constexpr DISPID kBodyDispid = 1001;
constexpr DISPID kOuterHtmlDispid = 1002;

// Only the first name can be a member; in IDispatch the later ones name its arguments, and there
// are none here. A known name followed by a second one therefore yields its id, then
// DISPID_UNKNOWN, and DISP_E_UNKNOWNNAME as the result.
HRESULT NamesToIds(const char16_t* known, DISPID id, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    if (i == 0 && SameTextAnyCase(qp::com::ToU16(static_cast<const OLECHAR*>(names[i])), known)) {
      ids[i] = id;
    } else {
      ids[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
  }
  return hr;
}

// The body element's outer HTML: the document's own <body ...>...</body>, or the text wrapped in one.
std::u16string OuterBody(const std::u16string& html) {
  // Tags are searched in the lowered copy but cut from html itself, so the text keeps its case.
  // This needs both to have the same length.
  const std::u16string lower = AsciiLower(html);
  const auto start = lower.find(u"<body");
  if (start == std::u16string::npos) return u"<BODY>" + html + u"</BODY>";
  // The last closing tag counts, so an earlier "</body>" inside the content doesn't cut the text
  // short.
  const auto end = lower.rfind(u"</body>");
  if (end == std::u16string::npos || end < start) return html.substr(start) + u"</BODY>";
  // The 7 is the length of "</body>". In "<html><body>Hi</body></html>" start is 6 and end is 14,
  // so 15 characters from 6 on are taken: "<body>Hi</body>".
  return html.substr(start, end + 7 - start);
}

}  // namespace

HRESULT HtmlDocumentObj::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return qp::com::ComBoundary(
      [&] { return NamesToIds(oeapi::kHTMLDocumentBodyName, kBodyDispid, names, count, ids); });
}

HRESULT HtmlDocumentObj::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                UINT*) {
  return qp::com::ComBoundary([&]() -> HRESULT {
    if (id != kBodyDispid) return DISP_E_MEMBERNOTFOUND;
    // Tested as a bit, since callers may combine the property get with a method call.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    VariantInit(result);
    SimulatorState* s = link_->state;
    if (!s) return E_UNEXPECTED;
    // An S_FALSE fault becomes success with a null object, while an error is passed on; both leave
    // a typed null in result.
    if (const HRESULT fault = Journaled(*s, Line("IHTMLDocument2.body")); fault != S_OK) {
      result->vt = VT_DISPATCH;
      result->pdispVal = nullptr;
      return FAILED(fault) ? fault : S_OK;
    }
    if (!s->FindWindow(msgWndId_)) return E_FAIL;
    auto element = qp::com::Make<HtmlElementObj>(link_, msgWndId_);
    result->vt = VT_DISPATCH;
    result->pdispVal = static_cast<IDispatch*>(element.detach());
    return S_OK;
  });
}

HRESULT HtmlElementObj::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return qp::com::ComBoundary(
      [&] { return NamesToIds(oeapi::kHTMLElementOuterHTMLName, kOuterHtmlDispid, names, count, ids); });
}

HRESULT HtmlElementObj::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                               UINT*) {
  return qp::com::ComBoundary([&]() -> HRESULT {
    if (id != kOuterHtmlDispid || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    VariantInit(result);
    SimulatorState* s = link_->state;
    if (!s) return E_UNEXPECTED;
    // Looked up before the journal here, unlike in the document: a call on a closed window is
    // neither recorded nor counted.
    WindowData* w = s->FindWindow(msgWndId_);
    if (!w) return E_FAIL;
    if (const HRESULT fault = Journaled(*s, Line("IHTMLElement.outerHTML")); FAILED(fault)) {
      return fault;
    } else if (fault == S_FALSE) {
      result->vt = VT_BSTR;
      result->bstrVal = NewBstr(u"");
      return S_OK;
    }
    result->vt = VT_BSTR;
    // Built from the window's present HTML, so an element fetched earlier also shows a later
    // SetHTMLBody.
    result->bstrVal = NewBstr(OuterBody(w->html));
    return S_OK;
  });
}

}  // namespace sim
