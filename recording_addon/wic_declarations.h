#pragma once
// WIC declarations the MinGW headers lack or only define with <initguid.h>, from the public
// documentation (interface IDs and method order). Used by the image colour inspection, the frame
// encoder and the sequence size read.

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

namespace inkreel {

// CLSID_WICImagingFactory2, which the MinGW headers do not declare.
inline constexpr CLSID kWicImagingFactory2 = {0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};

inline constexpr GUID kMetadataFormatUnknown = {0xa45e592f, 0x9078, 0x4a7c, {0xad, 0xb5, 0x4e, 0xdc, 0x4f, 0xd6, 0x1b, 0x1f}};
inline constexpr GUID kMetadataFormatChunkcHRM = {0x9db3655b, 0x2842, 0x44b3, {0x80, 0x67, 0x12, 0xe9, 0xb3, 0x75, 0x55, 0x6a}};
inline constexpr GUID kMetadataFormatChunkiCCP = {0xeb4349ab, 0xb685, 0x450f, {0x91, 0xb5, 0xe8, 0x02, 0xe8, 0x92, 0x53, 0x6c}};
inline constexpr GUID kMetadataFormatChunksRGB = {0xc115fd36, 0xcc6f, 0x4e3f, {0x83, 0x63, 0x52, 0x4b, 0x87, 0xc6, 0xb0, 0xd9}};

}  // namespace inkreel
