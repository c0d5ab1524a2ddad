/*
 * Tests the edits that toolbar drags and menu-row drops make to the saved settings, and the dial
 * mapping for brush parameters. Each case starts from a fresh strip, applies
 * BriselApplyToolbarDrag or BriselAddItemToToolbar, and compares two text renderings: slots as
 * letters with "+" members and " |" dividers, and the special control order as keys. Both edit
 * functions return whether the settings changed, and an unchanged result must leave them
 * identical.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/document_toolbar/toolbar_dial_mapping.h"
#include "native/document_toolbar/toolbar_drag_edit.h"

namespace brisel {
namespace {

using Settings = BriselDocumentToolbarProductSettings;

// Three tool slots A B C with a divider after A; the factory special control order.
Settings Strip() {
    // specialControlOrder and showTimer keep their defaults (timer shown), which the special
    // control cases rely on.
    Settings s;
    s.slots = {{"tool", "ATool"}, {"tool", "BTool"}, {"command", "photoshop.layer.newPixel"}};
    s.dividerAfter = {true, false, false};
    return s;
}

// Tool slots show only the first letter of their action, so test actions must start with distinct
// letters.
std::string Slots(const Settings& s) {
    std::string out;
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += s.slots[i].kind == "command" ? "C" : s.slots[i].action.substr(0, 1);
        for (const auto& member : s.slots[i].members) out += "+" + member.action.substr(0, 1);
        if (s.dividerAfter[i]) out += " |";
    }
    return out;
}

std::string Order(const Settings& s) {
    std::string out;
    for (const std::string& key : s.specialControlOrder) out += (out.empty() ? "" : " ") + key;
    return out;
}

// Targets are gaps counted across strip items with the divider included, so in A | B C gap 3 lies
// between B and C and -1 is no gap. A move leaves the divider in place, which is why C moved to
// the front gives C A | B.
TEST(ToolbarDragEdit, StripItemsMoveLeaveAndMerge) {
    const struct {
        BriselToolbarDragResult drag;  // kind, source, target, removes, ctrl, groupTarget
        const char* slots;             // nullptr: nothing changes
    } cases[] = {
        {{kBriselToolbarDragSlot, 2, 0, false, false, -1}, "C A | B"},
        {{kBriselToolbarDragSlot, 0, 0, false, false, -1}, nullptr},  // its own place
        {{kBriselToolbarDragSlot, 1, -1, false, false, -1}, nullptr},  // dropped on no gap
        {{kBriselToolbarDragSlot, 1, -1, true, false, -1}, "A | C"},   // dragged off the strip
        {{kBriselToolbarDragDivider, 0, -1, true, false, -1}, "A B C"},
        {{kBriselToolbarDragDivider, 0, 3, false, false, -1}, "A B | C"},
        {{kBriselToolbarDragSlot, 1, -1, false, true, 0}, "A+B | C"},  // Ctrl over another tool slot
        {{kBriselToolbarDragSlot, 2, -1, false, true, 0}, nullptr},    // a command joins no tool group
        {{kBriselToolbarDragSlot, 1, -1, true, true, -1}, nullptr},    // Ctrl without a target removes nothing
        {{kBriselToolbarDragSlot, 5, 0, false, false, -1}, nullptr},   // a source the settings no longer hold
    };
    for (const auto& c : cases) {
        Settings s = Strip();
        // Slot and divider drags ignore the key, so it is empty.
        const bool changed = BriselApplyToolbarDrag(&s, c.drag, "");
        const std::string where = "source " + std::to_string(c.drag.source) + " target " + std::to_string(c.drag.target);
        EXPECT_EQ(changed, c.slots != nullptr) << where;
        // When nothing changes, the whole strip, divider flags included, must match a fresh Strip.
        EXPECT_EQ(Slots(s), c.slots != nullptr ? c.slots : Slots(Strip())) << where;
    }
}

// The key names the control and the target is a position in the control order, from 0 up to its
// length. A drop at the control's own position, just after it or past the end is no move, and
// removes takes the control out. The timer is not in the order: only dragging it off the strip
// hides it.
TEST(ToolbarDragEdit, SpecialControlsMoveInTheOrderAndTheTimerOnlyLeaves) {
    // Factory order: picker skewline recording sampling settings.
    const struct {
        BriselToolbarDragResult drag;
        const char* key;
        const char* order;  // nullptr: nothing changes
        bool timerShown;
    } cases[] = {
        {{kBriselToolbarDragSpecial, 2, 0, false, false, -1}, "settings", "settings picker skewline recording sampling", true},
        {{kBriselToolbarDragSpecial, 5, 5, false, false, -1}, "picker", "skewline recording sampling settings picker", true},
        {{kBriselToolbarDragSpecial, 0, 2, false, false, -1}, "recording", nullptr, true},  // before itself
        {{kBriselToolbarDragSpecial, 0, 3, false, false, -1}, "recording", nullptr, true},  // after itself
        {{kBriselToolbarDragSpecial, 0, 6, false, false, -1}, "recording", nullptr, true},  // past the end
        {{kBriselToolbarDragSpecial, 0, -1, true, false, -1}, "recording", "picker skewline sampling settings", true},
        {{kBriselToolbarDragSpecial, 3, 0, false, false, -1}, "timer", nullptr, true},  // not in the order
        {{kBriselToolbarDragTimer, 3, -1, true, false, -1}, "", nullptr, false},
        {{kBriselToolbarDragTimer, 3, 0, false, false, -1}, "", nullptr, true},  // within the strip
    };
    for (const auto& c : cases) {
        Settings s = Strip();
        const std::string before = Order(s);
        const bool changed = BriselApplyToolbarDrag(&s, c.drag, c.key);
        const std::string where = std::string(c.key) + " to " + std::to_string(c.drag.target);
        // Hiding the timer counts as a change although the order stays the same.
        EXPECT_EQ(changed, c.order != nullptr || !c.timerShown) << where;
        EXPECT_EQ(Order(s), c.order != nullptr ? c.order : before) << where;
        EXPECT_EQ(s.showTimer, c.timerShown) << where;
    }
    // A timer already gone stays an unchanged edit.
    Settings hidden = Strip();
    hidden.showTimer = false;
    // Hiding an already hidden timer reports no change.
    EXPECT_FALSE(BriselApplyToolbarDrag(&hidden, {kBriselToolbarDragTimer, 3, -1, true, false, -1}, ""));
}

// The strip with E grouped under A: A+E | B C.
Settings Grouped() {
    Settings s = Strip();
    s.slots[0].members.push_back({"tool", "ETool"});
    return s;
}

// A plain drop at a gap gives the member E its own slot there, and Ctrl over another tool slot
// moves it into that slot's group. Drops on no gap, on a command slot or on no slot leave the
// group intact.
TEST(ToolbarDragEdit, GroupMembersLeaveTheirGroupOrJoinAnother) {
    const auto member = [](int target, bool ctrl, int groupTarget) {
        BriselToolbarDragResult drag{kBriselToolbarDragSlot, 0, target, false, ctrl, groupTarget};
        drag.groupMember = true;
        drag.sourceGroup = 0;
        drag.sourceMember = 0;
        return drag;
    };
    const struct {
        const char* name;
        BriselToolbarDragResult drag;
        const char* slots;  // nullptr: nothing changes
    } cases[] = {
        {"dropped at the front", member(0, false, -1), "E A | B C"},
        {"dropped after the divider", member(2, false, -1), "A | E B C"},
        {"dropped at the end gap", member(4, false, -1), "A | B C E"},
        {"dropped off the strip's gaps", member(-1, false, -1), nullptr},
        {"Ctrl over another tool slot", member(-1, true, 1), "A | B+E C"},
        {"Ctrl over a command slot", member(-1, true, 2), nullptr},
        {"Ctrl over no slot", member(-1, true, -1), nullptr},
    };
    // Group members are not strip items, so A+E | B C numbers its gaps like A | B C.
    for (const auto& c : cases) {
        Settings s = Grouped();
        EXPECT_EQ(BriselApplyToolbarDrag(&s, c.drag, ""), c.slots != nullptr) << c.name;
        EXPECT_EQ(Slots(s), c.slots != nullptr ? c.slots : Slots(Grouped())) << c.name;
    }
}

// A new item is inserted at the gap, or appended for -1, and an item already on the strip moves
// there. A group member leaves its group for a slot of its own. The command at gap 1 lands before
// the divider. Releasing an existing item on its row, dropping it at its own place, or an empty
// kind changes nothing.
TEST(ToolbarDragEdit, MenuRowsDroppedOnTheStrip) {
    using Slot = BriselDocumentToolbarSlotProductSettings;
    const struct {
        const char* name;
        Slot item;
        int insertAt;  // -1: released on the row itself
        const char* slots;  // nullptr: nothing changes
    } cases[] = {
        {"a new tool at the end gap stays appended", Slot("tool", "DTool"), 4, "A+E | B C D"},
        {"a new tool released on its row is appended", Slot("tool", "DTool"), -1, "A+E | B C D"},
        {"a new tool at the front", Slot("tool", "DTool"), 0, "D A+E | B C"},
        {"a new tool after the divider", Slot("tool", "DTool"), 2, "A+E | D B C"},
        {"a new command", Slot("command", "photoshop.layer.new"), 1, "A+E C | B C"},
        {"a slot on the strip moves to the drop", Slot("tool", "BTool"), 0, "B A+E | C"},
        {"a slot on the strip dropped at its own place", Slot("tool", "BTool"), 2, nullptr},
        {"a slot on the strip released on its row", Slot("tool", "BTool"), -1, nullptr},
        {"a group member gets a slot of its own", Slot("tool", "ETool"), 0, "E A | B C"},
        {"a group member released on its row", Slot("tool", "ETool"), -1, nullptr},
        {"a row without a kind", Slot("", "DTool"), 0, nullptr},
    };
    for (const auto& c : cases) {
        Settings s = Grouped();
        EXPECT_EQ(BriselAddItemToToolbar(&s, c.item, c.insertAt), c.slots != nullptr) << c.name;
        EXPECT_EQ(Slots(s), c.slots != nullptr ? c.slots : Slots(Grouped())) << c.name;
    }
}

// insertAt counts positions in the control order; -1 or any position past the end appends, and a
// key already present changes nothing.
TEST(ToolbarDragEdit, SpecialControlRowsJoinTheControlOrder) {
    using Slot = BriselDocumentToolbarSlotProductSettings;
    const struct {
        const char* name;
        const char* key;
        int insertAt;
        const char* order;  // nullptr: nothing changes
    } cases[] = {
        {"dropped before the second control", "picker", 1, "skewline picker recording sampling settings"},
        {"released on its row", "picker", -1, "skewline recording sampling settings picker"},
        {"a place past the end is the end", "picker", 9, "skewline recording sampling settings picker"},
        {"already in the order", "skewline", 0, nullptr},
    };
    for (const auto& c : cases) {
        Settings s = Strip();
        // This order lacks picker, so adding picker is possible.
        s.specialControlOrder = {"skewline", "recording", "sampling", "settings"};
        const std::string before = Order(s);
        EXPECT_EQ(BriselAddItemToToolbar(&s, Slot("integration", c.key), c.insertAt), c.order != nullptr) << c.name;
        EXPECT_EQ(Order(s), c.order != nullptr ? c.order : before) << c.name;
    }
    // The timer row shows the timer control again; shown, it changes nothing.
    Settings hidden = Strip();
    hidden.showTimer = false;
    // The timer row only sets showTimer; the insert position plays no part.
    EXPECT_TRUE(BriselAddItemToToolbar(&hidden, Slot("integration", "timer"), 0));
    EXPECT_TRUE(hidden.showTimer);
    EXPECT_FALSE(BriselAddItemToToolbar(&hidden, Slot("integration", "timer"), 0));
}

// Opacity, flow, hardness and angle map to request parameters 1 to 4, and other kinds map to -1.
// The angle dial follows vertical movement with upward positive, so 4 DIP down gives -4. Every
// other kind, including those without a dial, follows the 10 DIP of horizontal movement.
TEST(ToolbarDialMapping, RequestParametersAndTheCoordinateEachDialFollows) {
    const struct {
        int kind;
        int parameter;
        double travel;  // for 10 DIP right and 4 DIP down
    } cases[] = {
        {kBriselBrushParameterOpacity, 1, 10.0},
        {kBriselBrushParameterFlow, 2, 10.0},
        {kBriselBrushParameterHardness, 3, 10.0},
        {kBriselBrushParameterAngle, 4, -4.0},  // upward travel: down is negative
        {0, -1, 10.0},
        {1, -1, 10.0},  // the size has no dial
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselToolbarDialRequestParameter(c.kind), c.parameter) << c.kind;
        EXPECT_EQ(BriselToolbarDialTravel(c.kind, 10.0, 4.0), c.travel) << c.kind;
    }
}

}  // namespace
}  // namespace brisel
