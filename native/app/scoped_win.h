/*
 * RAII owners for Win32 kernel and file handles, GDI objects, DCs, windows, cursors, modules and
 * LocalAlloc memory, each releasing its resource with the matching API in its destructor. The
 * movable owners take the other object's value and leave it at its empty value. Where present,
 * Reset releases the current value before storing a new one, and Release hands ownership out
 * without closing. Each owner tests for its own empty value, null or INVALID_HANDLE_VALUE, before
 * releasing, so an empty owner's destructor does nothing.
 */
#pragma once
// One owner per kind of Win32 resource, so component code never closes by hand.

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <utility>

namespace brisel {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// A kernel handle that uses null as "none" (processes, threads, mutexes, events).
class ScopedHandle {
public:
    ScopedHandle() noexcept = default;
    explicit ScopedHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    // Get lends the handle without giving up ownership, so the caller must not close it.
    HANDLE Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    HANDLE Release() noexcept { return std::exchange(handle_, nullptr); }
    void Reset(HANDLE handle = nullptr) noexcept {
        // Closing happens before the new handle is stored, so Reset with no argument empties the
        // owner.
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A file handle, where INVALID_HANDLE_VALUE means "none".
class ScopedFile {
public:
    ScopedFile() noexcept = default;
    explicit ScopedFile(HANDLE handle) noexcept : handle_(handle) {}
    ~ScopedFile() { Reset(); }
    ScopedFile(ScopedFile&& other) noexcept : handle_(other.Release()) {}
    ScopedFile& operator=(ScopedFile&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    HANDLE Get() const noexcept { return handle_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null, so this owner treats
    // that value as empty and a null handle as owned.
    explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A GDI object (font, brush, bitmap, region).
template <typename T>
class ScopedGdiObject {
public:
    ScopedGdiObject() noexcept = default;
    explicit ScopedGdiObject(T object) noexcept : object_(object) {}
    ~ScopedGdiObject() { Reset(); }
    // Moves take the object directly, leaving the source null so its destructor deletes nothing.
    ScopedGdiObject(ScopedGdiObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

    T Get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the object to an owner that deletes it (SetWindowRgn takes its region).
    T Release() noexcept { return std::exchange(object_, nullptr); }
    void Reset(T object = nullptr) noexcept {
        if (object_ != nullptr) ::DeleteObject(object_);
        object_ = object;
    }

private:
    T object_ = nullptr;
};

// A window DC taken with GetDC.
class ScopedGetDC {
public:
    // GetDC may return null; the destructor releases only a DC it actually got, and ReleaseDC
    // needs the same window the DC came from.
    explicit ScopedGetDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~ScopedGetDC() {
        if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC Get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A GDI object selected into a DC for the scope.
class ScopedSelectObject {
public:
    // SelectObject returns what was selected before. The destructor puts that back, and skips the
    // restore when selection failed with null or HGDI_ERROR.
    ScopedSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A window destroyed with its owner object.
class ScopedWindow {
public:
    ScopedWindow() noexcept = default;
    explicit ScopedWindow(HWND window) noexcept : window_(window) {}
    ~ScopedWindow() { Reset(); }
    ScopedWindow(ScopedWindow&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
    ScopedWindow& operator=(ScopedWindow&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.window_, nullptr));
        return *this;
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    HWND Get() const noexcept { return window_; }
    explicit operator bool() const noexcept { return window_ != nullptr; }
    void Reset(HWND window = nullptr) noexcept {
        // The IsWindow check skips DestroyWindow for a window that no longer exists, such as one
        // already destroyed along with its parent.
        if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
        window_ = window;
    }

private:
    HWND window_ = nullptr;
};

// A cursor made with CreateCursor.
class ScopedCursor {
public:
    ScopedCursor() noexcept = default;
    explicit ScopedCursor(HCURSOR cursor) noexcept : cursor_(cursor) {}
    ~ScopedCursor() {
        if (cursor_ != nullptr) ::DestroyCursor(cursor_);
    }
    ScopedCursor(ScopedCursor&& other) noexcept : cursor_(std::exchange(other.cursor_, nullptr)) {}
    ScopedCursor& operator=(ScopedCursor&& other) noexcept {
        if (this != &other) {
            // With no Reset here, move assignment destroys the cursor it holds itself before
            // taking the other's.
            if (cursor_ != nullptr) ::DestroyCursor(cursor_);
            cursor_ = std::exchange(other.cursor_, nullptr);
        }
        return *this;
    }
    HCURSOR Get() const noexcept { return cursor_; }

private:
    HCURSOR cursor_ = nullptr;
};

// A module loaded with LoadLibrary.
class ScopedModule {
public:
    ScopedModule() noexcept = default;
    explicit ScopedModule(HMODULE module) noexcept : module_(module) {}
    ~ScopedModule() {
        if (module_ != nullptr) ::FreeLibrary(module_);
    }
    // Neither copyable nor movable, so each loaded module is freed exactly once, at scope end.
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    HMODULE Get() const noexcept { return module_; }

private:
    HMODULE module_ = nullptr;
};

// Memory from LocalAlloc (FormatMessage buffers, security descriptors).
template <typename T>
class ScopedLocal {
public:
    ScopedLocal() noexcept = default;
    ~ScopedLocal() {
        if (memory_ != nullptr) ::LocalFree(memory_);
    }
    ScopedLocal(const ScopedLocal&) = delete;
    ScopedLocal& operator=(const ScopedLocal&) = delete;
    T* Get() const noexcept { return memory_; }
    // Out gives the address to APIs that allocate and store a pointer, such as FormatMessage with
    // its allocate flag; it does not free memory already held.
    T** Out() noexcept { return &memory_; }

private:
    T* memory_ = nullptr;
};

// A memory DC made with CreateCompatibleDC.
class ScopedMemoryDC {
public:
    ScopedMemoryDC() noexcept = default;
    explicit ScopedMemoryDC(HDC dc) noexcept : dc_(dc) {}
    ~ScopedMemoryDC() { Reset(); }
    ScopedMemoryDC(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;
    HDC Get() const noexcept { return dc_; }
    void Reset(HDC dc = nullptr) noexcept {
        // DeleteDC matches CreateCompatibleDC; a DC from GetDC belongs in ScopedGetDC, which uses
        // ReleaseDC instead.
        if (dc_ != nullptr) ::DeleteDC(dc_);
        dc_ = dc;
    }

private:
    HDC dc_ = nullptr;
};

}  // namespace brisel
