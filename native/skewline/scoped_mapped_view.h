/*
 * Owns one mapped view address and unmaps it with UnmapViewOfFile when reset, reassigned or
 * destroyed. Moves hand the address over and leave the source empty, and copying is deleted, so
 * each view is unmapped once.
 */
#pragma once
// A view of a file mapping made with MapViewOfFile, unmapped with its owner.

#include <windows.h>

#include <utility>

namespace brisel {

class ScopedMappedView {
public:
    ScopedMappedView() noexcept = default;
    explicit ScopedMappedView(void* view) noexcept : view_(view) {}
    ~ScopedMappedView() { Reset(); }
    ScopedMappedView(ScopedMappedView&& other) noexcept : view_(std::exchange(other.view_, nullptr)) {}
    ScopedMappedView& operator=(ScopedMappedView&& other) noexcept {
        // A self-move is skipped; otherwise the held view is unmapped before the other's address
        // is adopted.
        if (this != &other) Reset(std::exchange(other.view_, nullptr));
        return *this;
    }
    ScopedMappedView(const ScopedMappedView&) = delete;
    ScopedMappedView& operator=(const ScopedMappedView&) = delete;
    void* Get() const noexcept { return view_; }
    explicit operator bool() const noexcept { return view_ != nullptr; }
    void Reset(void* view = nullptr) noexcept {
        if (view_ != nullptr) ::UnmapViewOfFile(view_);
        view_ = view;
    }

private:
    void* view_ = nullptr;
};

}  // namespace brisel
