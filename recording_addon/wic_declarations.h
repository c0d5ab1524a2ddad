#pragma once
// WIC declarations the MinGW headers lack or only define with <initguid.h>, from the public
// documentation (interface IDs and method order). Used by the image colour inspection, the frame
// encoder, the frame colour conversion and the sequence size read.

#include <windows.h>
#include <objidl.h>
#include <wincodec.h>
#include <wincodecsdk.h>

#ifndef __IWICStreamProvider_INTERFACE_DEFINED__
#define __IWICStreamProvider_INTERFACE_DEFINED__
// Opens the raw bytes behind a metadata block (here: unknown PNG chunks).
MIDL_INTERFACE("449494BC-B468-4927-96D7-BA90D31AB505")
IWICStreamProvider : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE GetStream(IStream** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPersistOptions(DWORD* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreferredVendorGUID(GUID* vendor) = 0;
    virtual HRESULT STDMETHODCALLTYPE RefreshStream() = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IWICStreamProvider, 0x449494bc, 0xb468, 0x4927, 0x96, 0xd7, 0xba, 0x90, 0xd3, 0x1a, 0xb5, 0x05)
#endif
#endif

#ifndef __IWICJpegFrameDecode_INTERFACE_DEFINED__
#define __IWICJpegFrameDecode_INTERFACE_DEFINED__
// The frame header of a decoded JPEG (size, transfer matrix, components): decides whether a
// recorded JPEG goes to the video encoder unchanged. Enumerations are held as UINT.
struct WICJpegFrameHeader {
    UINT Width;
    UINT Height;
    UINT TransferMatrix;  // 0 identity, 1 BT.601
    UINT ScanType;
    UINT cComponents;
    DWORD ComponentIdentifiers;
    DWORD SampleFactors;
    DWORD QuantizationTableIndices;
};
MIDL_INTERFACE("8939F66E-C46A-4c21-A9D1-98B327CE1679")
IWICJpegFrameDecode : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE DoesSupportIndexing(BOOL* supported) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndexing(UINT options, UINT horizontalIntervalSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearIndexing() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAcHuffmanTable(UINT scan, UINT table, void* huffman) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDcHuffmanTable(UINT scan, UINT table, void* huffman) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetQuantizationTable(UINT scan, UINT table, void* quantization) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameHeader(WICJpegFrameHeader* header) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanHeader(UINT scan, void* header) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyScan(UINT scan, UINT offset, UINT size, BYTE* buffer, UINT* copied) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyMinimalStream(UINT offset, UINT size, BYTE* buffer, UINT* copied) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IWICJpegFrameDecode, 0x8939f66e, 0xc46a, 0x4c21, 0xa9, 0xd1, 0x98, 0xb3, 0x27, 0xce, 0x16, 0x79)
#endif
#endif

namespace inkreel {

// CLSID_WICImagingFactory2, which the MinGW headers do not declare.
inline constexpr CLSID kWicImagingFactory2 = {0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};

inline constexpr GUID kMetadataFormatUnknown = {0xa45e592f, 0x9078, 0x4a7c, {0xad, 0xb5, 0x4e, 0xdc, 0x4f, 0xd6, 0x1b, 0x1f}};
inline constexpr GUID kMetadataFormatChunkcHRM = {0x9db3655b, 0x2842, 0x44b3, {0x80, 0x67, 0x12, 0xe9, 0xb3, 0x75, 0x55, 0x6a}};
inline constexpr GUID kMetadataFormatChunkiCCP = {0xeb4349ab, 0xb685, 0x450f, {0x91, 0xb5, 0xe8, 0x02, 0xe8, 0x92, 0x53, 0x6c}};
inline constexpr GUID kMetadataFormatChunksRGB = {0xc115fd36, 0xcc6f, 0x4e3f, {0x83, 0x63, 0x52, 0x4b, 0x87, 0xc6, 0xb0, 0xd9}};

}  // namespace inkreel
