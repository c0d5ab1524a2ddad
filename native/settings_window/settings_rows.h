#pragma once
// The settings window's pages and rows as plain values: the page table, the row kinds, and the
// element list each page is built from, made from the snapshots and the window's selections.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

enum class BriselSettingsRowKind : std::int32_t {
    Text = 0,
    Color = 1,
    Number = 2,
    Check = 3,
    Choice = 4,
    Shortcut = 5,
    OrderedList = 6,
    Action = 7,
    ReadOnly = 8,
};

struct BriselSettingsOption {
    std::string value;
    std::wstring label;

    friend bool operator==(const BriselSettingsOption&, const BriselSettingsOption&) = default;
};

inline constexpr int kBriselSettingsPageCount = 7;
inline constexpr int kBriselSettingsPageRecording = 3;
inline constexpr int kBriselSettingsPageAccount = 4;

struct BriselSettingsPageInfo {
    const char* key;  // empty for page 0, which any other key opens
    const wchar_t* label;
};

const std::array<BriselSettingsPageInfo, kBriselSettingsPageCount>& BriselSettingsPageTable();
// Navigation order, top to bottom.
const std::array<int, kBriselSettingsPageCount>& BriselSettingsNavigationOrder();
// The page a key opens: none for a null or empty key (the current page stays), 0 for unknown keys.
std::optional<int> BriselSettingsPageForKey(const char* key);

// One button of a path row.
struct BriselSettingsPathButton {
    std::wstring label;
    std::string key;
    std::int32_t iconIndex = -1;
};

// One element of a page, top to bottom.
struct BriselSettingsElement {
    enum class Type { Group, Panel, Row, PathRow };
    Type type = Type::Row;
    std::wstring text;  // group title, panel text or row label
    std::string section;
    std::string key;
    BriselSettingsRowKind kind = BriselSettingsRowKind::Text;
    std::vector<BriselSettingsOption> options;
    std::wstring controlText;  // read-only and path rows
    std::vector<BriselSettingsPathButton> buttons;
    bool statusPanel = false;  // the recording page's status panel
    bool flatPath = false;     // a read-only row drawn on the card (the contact line)
};

// What a page is built from. The selections are clamped by the builder, as the page shows them.
struct BriselSettingsPageInputs {
    const nlohmann::json* settings = nullptr;
    const nlohmann::json* recording = nullptr;
    const nlohmann::json* update = nullptr;
    bool connected = false;
    std::int32_t selectedBrushGroup = 1;
    std::int32_t selectedCommandGroup = 1;
    std::int32_t selectedToolbarSlot = 1;
    std::string acknowledgedExportTask;
    std::vector<BriselSettingsOption> slotCandidates;
    std::vector<BriselSettingsOption> addCandidates;
};

std::vector<BriselSettingsElement> BriselBuildSettingsPage(int page, BriselSettingsPageInputs& inputs);

// The contact address shown on the account page and in the help failure text (a build setting,
// shared with the report launcher).
extern const std::string_view kBriselSupportContact;

// Recording readiness: connected and the recording state carries its settings.
bool BriselIsRecordingReady(bool connected, const nlohmann::json& recordingState);

// The parent folder of the last export ("export"."outputPath", else "paths"."video"), lexically.
std::wstring BriselRecordingExportFolder(const nlohmann::json& recordingState);

}  // namespace brisel
