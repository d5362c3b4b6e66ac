/*
 * Loads the skin's PNG pictures from RCDATA resources and decodes them with WIC into straight ARGB
 * pixels. Each picture is kept as a top-down 32-bit DIB section, together with a recolour plan
 * built from those pixels. Tint rewrites every section's bits from its plan, so a new tint starts
 * from the decoded picture and not from the last result. Draw cuts a picture into nine parts by
 * its margins and alpha-blends them into a rectangle. Nothing is written into the sections until
 * the constructor's closing Tint.
 */
#include "winui/skin_pictures.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <span>
#include <string>

namespace {

// SKIN_BUTTON_NORMAL for button_normal.png.
std::wstring ResourceName(SkinImage image) {
    std::wstring name = L"SKIN_";
    // Copies the file name up to its first '.', upper-casing only ASCII a to z; digits, '_' and
    // any other bytes are widened as they are.
    for (const char* c = SkinImageFileName(image); *c && *c != '.'; ++c)
        name += static_cast<wchar_t>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    return name;
}

// Releases a COM object when it goes.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    // Yields the address of the held pointer so that a creating call can fill it; Decode's
    // reinterpret_cast relies on this to get a T** rather than a Com*.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Returns an empty span when the resource is absent or cannot be loaded or locked. Otherwise the
// span points into the module's own resource memory, so there is nothing to copy or release.
std::span<const BYTE> ResourceBytes(const std::wstring& name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const BYTE*>(data), SizeofResource(module, found)};
}

// A PNG's straight pixels 0xAARRGGBB, row after row; empty when it cannot be read.
std::vector<skin::Argb> Decode(std::span<const BYTE> png, UINT& width, UINT& height) {
    std::vector<skin::Argb> pixels;
    Com<IWICImagingFactory> factory;
    if (png.empty() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
        return pixels;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    // Any failing step returns the still-empty vector, and the holders release whatever was
    // created so far in reverse order of declaration. A frame of zero width or height counts as a
    // failure.
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()),
                                            static_cast<DWORD>(png.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
        return pixels;
    // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
    pixels.resize(static_cast<std::size_t>(width) * height);
    // The stride is four bytes per pixel with no padding, and the buffer size matches the vector.
    // A failed copy empties the vector, so the caller treats the picture as unreadable.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                     reinterpret_cast<BYTE*>(pixels.data()))))
        pixels.clear();
    return pixels;
}

}  // namespace

SkinPictures::SkinPictures() {
    // The window thread may have joined an apartment already; either way WIC works in it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (std::size_t index = 0; index < m_pictures.size(); ++index) {
        UINT width = 0;
        UINT height = 0;
        const std::vector<skin::Argb> pixels =
            Decode(ResourceBytes(ResourceName(static_cast<SkinImage>(index))), width, height);
        // A picture that cannot be read, or whose section cannot be made, keeps no plan, so Has
        // reports false and Draw skips it.
        if (pixels.empty()) continue;
        Picture& picture = m_pictures[index];
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        picture.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!picture.bitmap) continue;
        picture.bits = static_cast<skin::Argb*>(bits);
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.plan.emplace(pixels);
    }
    // S_OK and S_FALSE both need a matching CoUninitialize; a failure such as a different
    // apartment model needs none.
    if (SUCCEEDED(com)) CoUninitialize();
    Tint(0.0, 0.0);
}

SkinPictures::~SkinPictures() {
    for (Picture& picture : m_pictures)
        if (picture.bitmap) DeleteObject(picture.bitmap);
}

void SkinPictures::Tint(double hueShift, double saturationOffset) {
    // GDI may batch drawing into these sections, so pending work is flushed before their bits are
    // rewritten directly.
    GdiFlush();
    for (Picture& picture : m_pictures)
        if (picture.plan)
            picture.plan->Apply(hueShift, saturationOffset,
                                {picture.bits, picture.plan->PixelCount()});
}

bool SkinPictures::Has(SkinImage picture) const {
    return m_pictures[static_cast<std::size_t>(picture)].plan.has_value();
}

SIZE SkinPictures::Size(SkinImage picture) const {
    const Picture& shown = m_pictures[static_cast<std::size_t>(picture)];
    return {shown.width, shown.height};
}

void SkinPictures::Draw(HDC dc, SkinImage which, const RECT& area, bool middle) const {
    const Picture& picture = m_pictures[static_cast<std::size_t>(which)];
    if (!picture.plan || area.right <= area.left || area.bottom <= area.top) return;
    const SkinMargins margins = SkinImageMargins(which);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture.bitmap);
    // A constant alpha of 255 with AC_SRC_ALPHA blends by each source pixel's own alpha, which
    // expects premultiplied colour.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Margins never larger than half the area they are drawn into.
    const int left = std::min<int>(margins.left, (area.right - area.left) / 2);
    const int right = std::min<int>(margins.right, (area.right - area.left) / 2);
    const int top = std::min<int>(margins.top, (area.bottom - area.top) / 2);
    const int bottom = std::min<int>(margins.bottom, (area.bottom - area.top) / 2);
    // Source slices use the picture's full margins while destination slices use the clamped ones,
    // so a small area squeezes the corners. For example, margins of 4 on a 16-wide picture drawn 6
    // wide clamp to 3, giving xs {0,4,12,16} and xd {L,L+3,L+3,L+6}; the middle column then has no
    // width and is skipped.
    const int xs[4] = {0, static_cast<int>(margins.left), picture.width - margins.right,
                       picture.width};
    const int ys[4] = {0, static_cast<int>(margins.top), picture.height - margins.bottom,
                       picture.height};
    const int xd[4] = {area.left, area.left + left, area.right - right, area.right};
    const int yd[4] = {area.top, area.top + top, area.bottom - bottom, area.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int sw = xs[column + 1] - xs[column];
            const int sh = ys[row + 1] - ys[row];
            const int dw = xd[column + 1] - xd[column];
            const int dh = yd[row + 1] - yd[row];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || (!middle && row == 1 && column == 1))
                continue;
            GdiAlphaBlend(dc, xd[column], yd[row], dw, dh, source, xs[column], ys[row], sw, sh,
                          blend);
        }
    }
    SelectObject(source, old);
    DeleteDC(source);
}
