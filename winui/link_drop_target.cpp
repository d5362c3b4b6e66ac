/*
 * Takes dragged text for a window through COM's IDropTarget. DragEnter reads the drag's text with
 * TextOf and keeps only whether there was any. DragOver reuses that flag, since it gets no data
 * object. Drop reads the text again and hands it to the callback only when an effect was chosen.
 * The object counts its own references from one and deletes itself when the count reaches zero.
 */
#include "winui/link_drop_target.h"

#include <shlobj.h>

#include <utility>

#include "winui/dialog_window.h"

namespace {

// The bytes of one format of the drag, as a string of char_type ending at the first null.
template <class Char>
std::basic_string<Char> FormatText(IDataObject* data, CLIPFORMAT format) {
    // Asks only for content in global memory; a source that offers the format in another medium
    // yields an empty string.
    FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&wanted, &medium))) return {};
    std::basic_string<Char> text;
    if (const auto* bytes = static_cast<const Char*>(GlobalLock(medium.hGlobal))) {
        // The block may be larger than the text or lack a terminating null, so the scan stops at
        // its size: a 10-byte block read as wchar_t gives at most 5 characters.
        const std::size_t most = GlobalSize(medium.hGlobal) / sizeof(Char);
        std::size_t length = 0;
        while (length < most && bytes[length] != 0) ++length;
        text.assign(bytes, length);
        GlobalUnlock(medium.hGlobal);
    }
    // Called whether or not the lock succeeded, so the medium is always released.
    ReleaseStgMedium(&medium);
    return text;
}

std::string AnsiToUtf8(const std::string& text) {
    if (text.empty()) return {};
    // Two passes: the first returns the number of wide characters needed, the second fills a
    // buffer of exactly that length.
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return Utf8(wide);
}

}  // namespace

std::string LinkDropTarget::TextOf(IDataObject* data) {
    // Function-local statics: each format is registered once per process, on the first call.
    static const auto urlWide = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_INETURLW));
    static const auto urlAnsi = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_INETURLA));
    // Tried in order: the wide URL, then Unicode text, then the ANSI URL converted from the system
    // code page.
    if (std::wstring url = FormatText<wchar_t>(data, urlWide); !url.empty()) return Utf8(url);
    if (std::wstring text = FormatText<wchar_t>(data, CF_UNICODETEXT); !text.empty())
        return Utf8(text);
    return AnsiToUtf8(FormatText<char>(data, urlAnsi));
}

DWORD LinkDropTarget::EffectFor(DWORD allowed) {
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

HRESULT LinkDropTarget::QueryInterface(REFIID id, void** object) {
    if (id == IID_IUnknown || id == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG LinkDropTarget::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG LinkDropTarget::Release() {
    const LONG left = InterlockedDecrement(&m_references);
    // After delete only the local count is used, never a member.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT LinkDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    m_hasText = !TextOf(data).empty();
    *effect = m_hasText ? EffectFor(*effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT LinkDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    *effect = m_hasText ? EffectFor(*effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT LinkDropTarget::DragLeave() {
    m_hasText = false;
    return S_OK;
}

HRESULT LinkDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    const std::string text = TextOf(data);
    // The drag is over once dropped, so the flag is cleared for the next one.
    m_hasText = false;
    *effect = text.empty() ? DROPEFFECT_NONE : EffectFor(*effect);
    if (*effect != DROPEFFECT_NONE && m_onLinks) m_onLinks(text);
    return S_OK;
}
