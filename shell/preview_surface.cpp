// The preview surface: the 640 x 448 screen bitmap that the main window shows,
// filled from PreviewPixels (24-bit blue, green, red rows, top row first).
#include "shell/shell.h"

namespace qar::shell {
namespace {

constexpr WORD kPreviewBitsPerPixel = 24;
constexpr DWORD kPreviewImageSize = kPreviewWidth * kPreviewHeight * 3;
static_assert(kPreviewImageSize == 860'160 && kPreviewImageSize <= kPreviewPixelsSize);
// The preview bitmap's description: a BITMAPINFO at the start of a zeroed
// block of 2,048 bytes, room for the header and any colour table, owned by
// the window that shows the preview.
constexpr std::size_t kPreviewInfoSize = 2'048;
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFOHEADER) <= kPreviewInfoSize);

ConversionContext& Context() {
    return *TheShell().Context;
}

BITMAPINFO* PreviewInfo() {
    alignas(BITMAPINFO) static std::uint8_t block[kPreviewInfoSize] = {};
    return reinterpret_cast<BITMAPINFO*>(block);
}

// The description at the start of the PreviewInfo block; the rest stays zero.
void DescribePreview() {
    BITMAPINFOHEADER& header = PreviewInfo()->bmiHeader;
    header = BITMAPINFOHEADER{};
    header.biSize = sizeof header;
    header.biWidth = kPreviewWidth;
    header.biHeight = -kPreviewHeight;  // negative: rows run top-down, as PreviewPixels holds them
    header.biPlanes = 1;
    header.biBitCount = kPreviewBitsPerPixel;
    header.biCompression = BI_RGB;
    header.biSizeImage = kPreviewImageSize;
}

void BlitPreview(HDC target) {
    const HDC memory = CreateCompatibleDC(target);
    const HGDIOBJ previous = SelectObject(memory, TheShell().PreviewBitmap);
    BitBlt(target, 0, 0, kPreviewWidth, kPreviewHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

}  // namespace

void CreatePreviewSurface(HWND window) {
    Shell& shell = TheShell();
    const HDC windowDc = GetDC(window);
    if (shell.PreviewBitmap != nullptr) DeleteObject(shell.PreviewBitmap);
    DescribePreview();
    shell.PreviewBitmap = CreateDIBitmap(windowDc, &PreviewInfo()->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
    GetDIBits(windowDc, shell.PreviewBitmap, 0, kPreviewHeight, nullptr, PreviewInfo(), DIB_RGB_COLORS);
    // The query may fill in fields of its own; the description stays 24-bit top-down.
    DescribePreview();

    const HDC memory = CreateCompatibleDC(windowDc);
    const HGDIOBJ previousBitmap = SelectObject(memory, shell.PreviewBitmap);
    const HGDIOBJ previousBrush = SelectObject(memory, GetStockObject(BLACK_BRUSH));
    Rectangle(memory, 0, 0, kPreviewWidth, kPreviewHeight);
    SelectObject(memory, previousBrush);
    // GetDIBits wants the bitmap out of every device context.
    SelectObject(memory, previousBitmap);
    GetDIBits(memory, shell.PreviewBitmap, 0, kPreviewHeight, Context().Buffers.PreviewPixels.data(), PreviewInfo(),
              DIB_RGB_COLORS);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
}

void ShowPreview() {
    Shell& shell = TheShell();
    const HDC windowDc = GetDC(shell.MainWindow);
    SetDIBits(windowDc, shell.PreviewBitmap, 0, kPreviewHeight, Context().Buffers.PreviewPixels.data(), PreviewInfo(),
              DIB_RGB_COLORS);
    BlitPreview(windowDc);
    ReleaseDC(shell.MainWindow, windowDc);
}

void PaintPreview(HWND window) {
    PAINTSTRUCT paint;
    const HDC paintDc = BeginPaint(window, &paint);
    BlitPreview(paintDc);
    EndPaint(window, &paint);
}

}  // namespace qar::shell
