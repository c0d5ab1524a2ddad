/*
 * Declares the Direct2D SVG document, element, attribute and path-data interfaces, and
 * ID2D1DeviceContext5, as pure-virtual structs tagged with their interface IDs, so the SVG
 * rasteriser can call them through pointers obtained from QueryInterface and
 * GetAttributeValueObject. Each call works only if every struct lists its methods in the real
 * interface's exact vtable order: adding, dropping or reordering one declaration shifts every
 * later slot and sends calls to the wrong method. The ID2D1DeviceContext1Slots to 4Slots chain
 * pads the vtable between ID2D1DeviceContext and ID2D1DeviceContext5. The trailing __CRT_UUID_DECL
 * block lets __uuidof resolve for the two interfaces the rasteriser queries by type.
 */
#pragma once
// Direct2D's SVG-document interfaces, which the MinGW headers lack; declared from Microsoft's
// public documentation of d2d1_2.h, d2d1_3.h and d2d1svg.h (IIDs and vtable order). Used only by
// the Direct2D SVG rasteriser. Methods we never call keep their vtable slot under a placeholder
// name. Wine has no ID2D1DeviceContext5, so this path runs only on Windows.

#include <d2d1_1.h>
#include <objidl.h>

namespace brisel::photoshop_icons::d2d_svg {

// Only the fill-mode POD type is declared because the rasteriser reads only the fill-rule
// attribute as a POD; the value 3 has to equal the real enumerator, or GetAttributeValuePod reads
// the attribute as a different type.
enum D2D1_SVG_ATTRIBUTE_POD_TYPE : UINT32 { D2D1_SVG_ATTRIBUTE_POD_TYPE_FILL_MODE = 3 };
// Attribute text as written in SVG (the string setters and getters take the type as UINT32).
inline constexpr UINT32 D2D1_SVG_ATTRIBUTE_STRING_TYPE_SVG = 0;

// Declared ahead because the attribute, element and document interfaces refer to one another
// before all of them are defined.
struct ID2D1SvgDocument;
struct ID2D1SvgElement;

// Base of ID2D1SvgPathData; its two slots come right after ID2D1Resource's, so the path-data
// methods below start at the right index.
MIDL_INTERFACE("c9cdb0dd-f8c9-4e70-b7c2-301c80292c5e")
ID2D1SvgAttribute : public ID2D1Resource {
    virtual void STDMETHODCALLTYPE GetElement(ID2D1SvgElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(ID2D1SvgAttribute** attribute) = 0;
};

// Segment data holds the float coordinates and commands hold one UINT32 code per command; the
// rasteriser calls only GetCommandsCount, GetCommands, RemoveCommandsAtEnd and CreatePathGeometry,
// but every slot before them must be present.
MIDL_INTERFACE("c095e4f4-bb98-43d6-9745-4d1b84ec9888")
ID2D1SvgPathData : public ID2D1SvgAttribute {
    virtual HRESULT STDMETHODCALLTYPE RemoveSegmentDataAtEnd(UINT32 count) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateSegmentData(const FLOAT* data, UINT32 count, UINT32 start) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSegmentData(FLOAT* data, UINT32 count, UINT32 start) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetSegmentDataCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveCommandsAtEnd(UINT32 count) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateCommands(const UINT32* commands, UINT32 count, UINT32 start) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCommands(UINT32* commands, UINT32 count, UINT32 start) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetCommandsCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePathGeometry(D2D1_FILL_MODE fill_mode, ID2D1PathGeometry1** geometry) = 0;
};

// D2D1_SVG_PATH_COMMAND values: 0 close path, then move, line, cubic, quadratic, arc and the
// relative and horizontal/vertical/smooth forms.
inline constexpr UINT32 kSvgPathCommandClosePath = 0;

// All slots are declared through GetAttributeValueLength because the rasteriser calls methods
// spread across the table (GetFirstChild, GetNextChild, IsAttributeSpecified and the attribute
// getters and setters). The overloads get distinct names, so each one keeps its declared slot
// whatever order a compiler would give same-named virtuals.
MIDL_INTERFACE("ac7b67a6-183e-49c1-a823-0ebe40b0db29")
ID2D1SvgElement : public ID2D1Resource {
    virtual void STDMETHODCALLTYPE GetDocument(ID2D1SvgDocument** document) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTagName(PWSTR name, UINT32 count) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetTagNameLength() = 0;
    virtual BOOL STDMETHODCALLTYPE IsTextContent() = 0;
    virtual void STDMETHODCALLTYPE GetParent(ID2D1SvgElement** parent) = 0;
    virtual BOOL STDMETHODCALLTYPE HasChildren() = 0;
    virtual void STDMETHODCALLTYPE GetFirstChild(ID2D1SvgElement** child) = 0;
    virtual void STDMETHODCALLTYPE GetLastChild(ID2D1SvgElement** child) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreviousChild(ID2D1SvgElement* reference, ID2D1SvgElement** previous) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextChild(ID2D1SvgElement* reference, ID2D1SvgElement** next) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertChildBefore(ID2D1SvgElement* child, ID2D1SvgElement* reference) = 0;
    virtual HRESULT STDMETHODCALLTYPE AppendChild(ID2D1SvgElement* child) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplaceChild(ID2D1SvgElement* child, ID2D1SvgElement* old_child) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveChild(ID2D1SvgElement* old_child) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateChild(PCWSTR tag, ID2D1SvgElement** child) = 0;
    virtual BOOL STDMETHODCALLTYPE IsAttributeSpecified(PCWSTR name, BOOL* inherited) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetSpecifiedAttributeCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpecifiedAttributeName(UINT32 index, PWSTR name, UINT32 count, BOOL* inherited) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpecifiedAttributeNameLength(UINT32 index, UINT32* length, BOOL* inherited) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAttribute(PCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextValue(const WCHAR* text, UINT32 count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextValue(PWSTR text, UINT32 count) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetTextValueLength() = 0;
    // The three SetAttributeValue and three GetAttributeValue overloads, in vtable order.
    virtual HRESULT STDMETHODCALLTYPE SetAttributeValueObject(PCWSTR name, ID2D1SvgAttribute* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAttributeValuePod(PCWSTR name, D2D1_SVG_ATTRIBUTE_POD_TYPE type,
                                                           const void* value, UINT32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAttributeValueString(PCWSTR name, UINT32 type, PCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValueObject(PCWSTR name, REFIID riid, void** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValuePod(PCWSTR name, D2D1_SVG_ATTRIBUTE_POD_TYPE type, void* value,
                                                           UINT32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValueString(PCWSTR name, UINT32 type, PWSTR value, UINT32 count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValueLength(PCWSTR name, UINT32 type, UINT32* length) = 0;
};

// Only GetRoot and FindElementById are called; the Reserved_ entries keep the four factory slots
// counted so the table has its full length.
MIDL_INTERFACE("86b88e4d-afa4-4d7b-88e4-68a51c4a0aec")
ID2D1SvgDocument : public ID2D1Resource {
    virtual HRESULT STDMETHODCALLTYPE SetViewportSize(D2D1_SIZE_F size) = 0;
    virtual D2D1_SIZE_F STDMETHODCALLTYPE GetViewportSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRoot(ID2D1SvgElement* root) = 0;
    virtual void STDMETHODCALLTYPE GetRoot(ID2D1SvgElement** root) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindElementById(PCWSTR id, ID2D1SvgElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE Serialize(IStream* stream, ID2D1SvgElement* subtree) = 0;
    virtual HRESULT STDMETHODCALLTYPE Deserialize(IStream* stream, ID2D1SvgElement** subtree) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved_CreatePaint() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved_CreateStrokeDashArray() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved_CreatePointCollection() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved_CreatePathData() = 0;
};

// ID2D1DeviceContext1 to 4: only their slot count matters here.
struct ID2D1DeviceContext1Slots : public ID2D1DeviceContext {
    // Reserved_ entries are never called; they are declared void with no parameters because only
    // the number of slots they add matters. Calling one would go through the wrong signature.
    virtual void STDMETHODCALLTYPE Reserved_CreateFilledGeometryRealization() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateStrokedGeometryRealization() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawGeometryRealization() = 0;
};
// Eleven slots for ID2D1DeviceContext2; with the three above and the two and seven that follow,
// they put CreateSvgDocument right after ID2D1DeviceContext4's last method.
struct ID2D1DeviceContext2Slots : public ID2D1DeviceContext1Slots {
    virtual void STDMETHODCALLTYPE Reserved_CreateInk() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateInkStyle() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateGradientMesh() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateImageSourceFromWic() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateLookupTable3D() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateImageSourceFromDxgi() = 0;
    virtual void STDMETHODCALLTYPE Reserved_GetGradientMeshWorldBounds() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawInk() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawGradientMesh() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawGdiMetafile2() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateTransformedImageSource() = 0;
};
// ID2D1DeviceContext3 adds the two sprite-batch slots.
struct ID2D1DeviceContext3Slots : public ID2D1DeviceContext2Slots {
    virtual void STDMETHODCALLTYPE Reserved_CreateSpriteBatch() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawSpriteBatch() = 0;
};
// ID2D1DeviceContext4's seven slots, the last padding before the SVG methods.
struct ID2D1DeviceContext4Slots : public ID2D1DeviceContext3Slots {
    virtual void STDMETHODCALLTYPE Reserved_CreateSvgGlyphStyle() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawText4() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawTextLayout4() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawColorBitmapGlyphRun() = 0;
    virtual void STDMETHODCALLTYPE Reserved_DrawSvgGlyphRun() = 0;
    virtual void STDMETHODCALLTYPE Reserved_GetColorBitmapGlyphImage() = 0;
    virtual void STDMETHODCALLTYPE Reserved_GetSvgGlyphImage() = 0;
};

// CreateSvgDocument and DrawSvgDocument are the first two slots after the padding and the only
// ones called; the two colour-context placeholders finish the interface.
MIDL_INTERFACE("7836d248-68cc-4df6-b9e8-de991bf62eb7")
ID2D1DeviceContext5 : public ID2D1DeviceContext4Slots {
    virtual HRESULT STDMETHODCALLTYPE CreateSvgDocument(IStream* input, D2D1_SIZE_F viewport,
                                                        ID2D1SvgDocument** document) = 0;
    virtual void STDMETHODCALLTYPE DrawSvgDocument(ID2D1SvgDocument* document) = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateColorContextFromDxgiColorSpace() = 0;
    virtual void STDMETHODCALLTYPE Reserved_CreateColorContextFromSimpleColorProfile() = 0;
};

}  // namespace brisel::photoshop_icons::d2d_svg

#ifdef __CRT_UUID_DECL
// Binds the IIDs to the C++ types so __uuidof(ID2D1SvgPathData) and __uuidof(ID2D1DeviceContext5)
// work where the toolchain defines this macro; without it, the GUIDs come only from
// MIDL_INTERFACE. The byte groups must match the MIDL_INTERFACE strings above.
__CRT_UUID_DECL(brisel::photoshop_icons::d2d_svg::ID2D1SvgPathData, 0xc095e4f4, 0xbb98, 0x43d6, 0x97, 0x45, 0x4d, 0x1b,
                0x84, 0xec, 0x98, 0x88)
__CRT_UUID_DECL(brisel::photoshop_icons::d2d_svg::ID2D1DeviceContext5, 0x7836d248, 0x68cc, 0x4df6, 0xb9, 0xe8, 0xde,
                0x99, 0x1b, 0xf6, 0x2e, 0xb7)
#endif
