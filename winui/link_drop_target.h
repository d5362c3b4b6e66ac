#pragma once

#include <windows.h>

#include <ole2.h>

#include <functional>
#include <string>

// Links dropped on a window: an address dragged from a browser (the URL formats) or text
// (CF_UNICODETEXT). The window's handler gets the text and decides what is a link. Registered
// for the window with RegisterDragDrop; its controls share it.
class LinkDropTarget final : public IDropTarget {
public:
    using OnLinks = std::function<void(const std::string& text)>;

    explicit LinkDropTarget(OnLinks onLinks) : m_onLinks(std::move(onLinks)) {}
    LinkDropTarget(const LinkDropTarget&) = delete;
    LinkDropTarget& operator=(const LinkDropTarget&) = delete;

    // The text a drag carries, URL formats first; empty when it carries none.
    static std::string TextOf(IDataObject* data);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

private:
    ~LinkDropTarget() = default;
    // Copy where the source allows it, else a link; nothing when it allows neither.
    static DWORD EffectFor(DWORD allowed);

    LONG m_references = 1;
    OnLinks m_onLinks;
    bool m_hasText = false;
};
