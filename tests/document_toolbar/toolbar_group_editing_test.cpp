/*
 * Tests the toolbar editing functions against toolbars written as short text: Toolbar parses a
 * string such as "S1 | S2 S3[S4]" into settings with slots, divider flags and group members, and
 * Text prints settings back in the same form, so each case compares two strings. Every editing
 * call takes a pointer to the settings and returns whether it changed them; a refused call must
 * leave the text exactly as parsed. The BriselCan queries must agree with the matching edits, and
 * settings that assign a tool twice must refuse every group operation without changing anything.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/document_toolbar/toolbar_group_editing.h"

namespace brisel {
namespace {

using Settings = BriselDocumentToolbarProductSettings;

// "S1 | S2 S3[S4]": tool slots by name (the id adds "Tool"), C the one command slot, "|" a
// divider after the slot before it, brackets the members.
Settings Toolbar(const std::string& text) {
    // Whatever slots and divider flags the default settings carry are dropped, so the text alone
    // decides the toolbar.
    Settings s;
    s.slots.clear();
    s.dividerAfter.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') { ++i; continue; }
        // A divider sets the flag of the slot parsed just before it, so "S1 | S2" gives the flags
        // {true, false}.
        if (text[i] == '|') { s.dividerAfter.back() = true; ++i; continue; }
        // A name runs until the next space, divider or opening bracket.
        std::size_t end = text.find_first_of(" |[", i);
        if (end == std::string::npos) end = text.size();
        // Any token starting with 'C' becomes the command slot with its fixed action, whatever
        // follows the C; other tokens become tools, e.g. "S2" becomes the action "S2Tool".
        const std::string kind = text[i] == 'C' ? "command" : "tool";
        BriselDocumentToolbarSlotProductSettings slot(kind, text[i] == 'C' ? "photoshop.layer.newPixel" : text.substr(i, end - i) + "Tool");
        i = end;
        if (i < text.size() && text[i] == '[') {
            const std::size_t close = text.find(']', i);
            // The text between the brackets is split at commas, and each member takes the slot's
            // kind and the "Tool" suffix, so "[M1,S1]" yields M1Tool and S1Tool.
            std::string members = text.substr(i + 1, close - i - 1);
            std::size_t m = 0;
            while (m < members.size()) {
                std::size_t comma = members.find(',', m);
                if (comma == std::string::npos) comma = members.size();
                slot.members.push_back({kind, members.substr(m, comma - m) + "Tool"});
                m = comma + 1;
            }
            i = close + 1;
        }
        s.slots.push_back(slot);
        // One flag per slot keeps dividerAfter as long as slots, which the move function requires
        // (see the mismatched case below).
        s.dividerAfter.push_back(false);
    }
    return s;
}

// Drops the four-character "Tool" suffix that Toolbar added, so "S1Tool" prints as "S1".
std::string Name(const std::string& action) { return action.substr(0, action.size() - 4); }

std::string Text(const Settings& s) {
    std::string out;
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += s.slots[i].kind == "command" ? "C" : Name(s.slots[i].action);
        if (!s.slots[i].members.empty()) {
            out += '[';
            for (std::size_t m = 0; m < s.slots[i].members.size(); ++m) out += (m ? "," : "") + Name(s.slots[i].members[m].action);
            out += ']';
        }
        // A divider prints after its slot, so a divider after the last slot shows as a trailing "
        // |", as in "S2 |".
        if (s.dividerAfter[i]) out += " |";
    }
    return out;
}

constexpr int kSlot = kBriselToolbarItemSlot;
constexpr int kDivider = kBriselToolbarItemDivider;

TEST(ToolbarGroupEditing, MovesInTheSlotAndDividerSequence) {
    const struct {
        const char* before;
        int kind, index, position;
        const char* after;  // nullptr: refused
    } cases[] = {
        {"S1 | S2 S3", kSlot, 2, 0, "S3 S1 | S2"},
        {"S1 | S2 S3", kDivider, 0, 3, "S1 S2 | S3"},
        {"S1 | S2 S3", kDivider, 0, 0, nullptr},  // a divider cannot lead
        {"S1 | S2 S3", kDivider, 0, 1, nullptr},  // its own place
        {"S1 | S2 S3", kDivider, 0, 2, nullptr},  // the gap right after it
        {"S1 | S2 S3", kSlot, 0, 4, "S2 S3 S1"},  // the divider left at the front is dropped
        {"S1 | S2 S3", kSlot, 1, 2, nullptr},
        {"S1 | S2 S3", kSlot, 1, 3, nullptr},
        {"S1 | S2 S3", kSlot, 1, 0, "S2 S1 | S3"},
        {"S1 | S2 | S3", kSlot, 1, 1, "S1 S2 | S3"},  // two dividers meet: the second is dropped
        {"S1 | S2 S3", kDivider, 1, 3, nullptr},  // no divider after S2
        {"S1 | S2 S3", kSlot, 3, 0, nullptr},
        {"S1 | S2 S3", kSlot, -1, 0, nullptr},
        {"S1 | S2 S3", kSlot, 0, 5, nullptr},
        {"S1 | S2 S3", 2, 0, 0, nullptr},
        {"S1 | S2 | S3", kDivider, 0, 3, nullptr},  // would follow another divider
        {"S1 S2 | S3", kSlot, 1, 4, "S1 | S3 S2"},
    };
    // Each case starts from freshly parsed settings; a refused move is checked by comparing with
    // the text of a second parse of the same string.
    for (const auto& c : cases) {
        Settings s = Toolbar(c.before);
        const bool done = BriselMoveToolbarItem(&s, {c.kind, c.index}, c.position);
        EXPECT_EQ(done, c.after != nullptr) << c.before << " kind " << c.kind << " #" << c.index << " to " << c.position;
        EXPECT_EQ(Text(s), c.after ? std::string(c.after) : Text(Toolbar(c.before))) << c.before;
    }
    // One extra flag makes the divider flags outnumber the slots, and the move is refused for that
    // alone.
    Settings mismatched = Toolbar("S1 S2");
    mismatched.dividerAfter.push_back(true);
    EXPECT_FALSE(BriselMoveToolbarItem(&mismatched, {kSlot, 0}, 2)) << "divider flags must number the slots";
    EXPECT_FALSE(BriselMoveToolbarItem(nullptr, {kSlot, 0}, 2));
}

TEST(ToolbarGroupEditing, RemovingSlotsAndDividers) {
    Settings s = Toolbar("S1 | S2 S3 | C");
    EXPECT_TRUE(BriselRemoveToolbarSlot(&s, 0));
    EXPECT_EQ(Text(s), "S2 S3 | C") << "the first slot's divider goes with it";
    // Removing S3 from "S2 S3 | C" leaves S2 carrying the divider that S3 had.
    EXPECT_TRUE(BriselRemoveToolbarSlot(&s, 1));
    EXPECT_EQ(Text(s), "S2 | C") << "a later slot hands its divider to the slot before";
    EXPECT_TRUE(BriselRemoveToolbarSlot(&s, 1));
    EXPECT_EQ(Text(s), "S2 |");
    EXPECT_FALSE(BriselRemoveToolbarSlot(&s, 1));
    EXPECT_FALSE(BriselRemoveToolbarSlot(&s, -1));
    std::vector<std::string> known;
    // knownCustom lists removed tool actions in the order they were removed; the removed command
    // slot adds nothing.
    for (const auto& k : s.knownCustom) known.push_back(k.kind + ":" + k.action);
    EXPECT_EQ(known, (std::vector<std::string>{"tool:S1Tool", "tool:S3Tool"})) << "commands are not remembered";

    Settings group = Toolbar("S1[M1,S1] S2");
    // M1Tool is already known, so removing the group adds only S1Tool and the list grows from one
    // to two.
    group.knownCustom = {{"tool", "M1Tool"}};
    EXPECT_TRUE(BriselRemoveToolbarSlot(&group, 0));
    ASSERT_EQ(group.knownCustom.size(), 2u) << "members are remembered once";
    EXPECT_EQ(group.knownCustom[1].action, "S1Tool");

    // s now reads "S2 |", so divider 0 is the trailing one after S2.
    EXPECT_TRUE(BriselRemoveToolbarDivider(&s, 0));
    EXPECT_EQ(Text(s), "S2");
    EXPECT_FALSE(BriselRemoveToolbarDivider(&s, 0)) << "no divider there";
    EXPECT_FALSE(BriselRemoveToolbarDivider(&s, 1));
    EXPECT_FALSE(BriselRemoveToolbarDivider(nullptr, 0));
}

TEST(ToolbarGroupEditing, GroupOperations) {
    enum Op { Merge, MoveMember, Detach };
    const struct {
        const char* before;
        Op op;
        int a, b, c;
        const char* after;  // nullptr: refused
    } cases[] = {
        {"A | B[B2] C", Merge, 1, 0, 0, "A[B,B2] | C"},  // the slot first, then its members; its divider moves back
        {"A C", Merge, 1, 0, 0, nullptr},                // a command onto a tool
        {"A B", Merge, 0, 0, 0, nullptr},
        {"A B", Merge, 2, 0, 0, nullptr},
        {"A[A1,A2] B", MoveMember, 0, 1, 1, "A[A1] B[A2]"},
        {"A[A1] B", MoveMember, 0, 0, 1, "A B[A1]"},     // the emptied group stays as a plain slot
        {"A[A1] C", MoveMember, 0, 0, 1, nullptr},
        {"A[A1] B", MoveMember, 0, 1, 1, nullptr},
        {"A[A1] B", MoveMember, 0, 0, 0, nullptr},
        {"A[A1] | B", Detach, 0, 0, 0, "A1 A | B"},       // the only member, at the front
        {"A[A1] | B", Detach, 0, 0, 2, "A | A1 B"},
        {"A[A1] | B", Detach, 0, 0, 3, "A | B A1"},       // at the end: appended
        {"A[A1] | B", Detach, 0, 0, 4, nullptr},          // beyond the sequence
        {"A[A1] | B", Detach, 0, 0, -1, nullptr},
        {"A[A1] | B", Detach, 0, 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        Settings s = Toolbar(c.before);
        bool done = false;
        bool can = false;
        switch (c.op) {
            case Merge:
                can = BriselCanMergeToolbarSlots(s, c.a, c.b);
                done = BriselMergeToolbarSlots(&s, c.a, c.b);
                break;
            case MoveMember:
                can = BriselCanMoveGroupMember(s, c.a, c.b, c.c);
                done = BriselMoveGroupMember(&s, c.a, c.b, c.c);
                break;
            case Detach:
                // Detaching has no query of its own, so can is set to done and the agreement check
                // below holds by construction.
                can = done = BriselDetachGroupMember(&s, c.a, c.b, c.c);
                break;
        }
        EXPECT_EQ(done, c.after != nullptr) << c.before << " op " << c.op;
        EXPECT_EQ(can, done) << c.before << " op " << c.op;
        EXPECT_EQ(Text(s), c.after ? std::string(c.after) : Text(Toolbar(c.before))) << c.before << " op " << c.op;
    }
}

TEST(ToolbarGroupEditing, InvalidSettingsRefuseEveryGroupOperation) {
    // B is both a member of A's group and a slot of its own.
    Settings s = Toolbar("A[B] B");  // B is assigned twice
    const Settings before = s;
    EXPECT_FALSE(BriselCanMergeToolbarSlots(s, 1, 0));
    EXPECT_FALSE(BriselMergeToolbarSlots(&s, 1, 0));
    EXPECT_FALSE(BriselCanMoveGroupMember(s, 0, 0, 1));
    EXPECT_FALSE(BriselMoveGroupMember(&s, 0, 0, 1));
    EXPECT_FALSE(BriselDetachGroupMember(&s, 0, 0, 0));
    // The comparison covers the whole settings object, not only what Text prints.
    EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace brisel
